#include "ui_kit/widgets/w_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass over a line of `count` pixels of `channels` bytes, `step` bytes apart.
void boxLine(const uchar* src, uchar* dst, int count, qsizetype step, int channels, int radius)
{
    const int window = 2 * radius + 1;
    const int last = count - 1;
    for (int c = 0; c < channels; ++c) {
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += src[std::clamp(i, 0, last) * step + c];
        for (int x = 0; x < count; ++x) {
            dst[x * step + c] = uchar((sum + window / 2) / window);
            sum += src[std::min(x + radius + 1, last) * step + c] - src[std::max(x - radius, 0) * step + c];
        }
    }
}

// Three box passes along one axis; `lines` lines of `count` pixels of `channels` bytes.
void blurAxis(uchar* bits, int lines, qsizetype lineStride, int count, qsizetype step, int channels,
    const std::array<int, 3>& boxes)
{
    std::vector<uchar> a(size_t(count) * channels), b(size_t(count) * channels);
    for (int line = 0; line < lines; ++line) {
        uchar* start = bits + line * lineStride;
        for (int x = 0; x < count; ++x)
            std::copy_n(start + x * step, channels, a.data() + x * channels);
        for (int box : boxes) {
            boxLine(a.data(), b.data(), count, channels, channels, (box - 1) / 2);
            std::swap(a, b);
        }
        for (int x = 0; x < count; ++x)
            std::copy_n(a.data() + x * channels, channels, start + x * step);
    }
}

void blurBoth(QImage& image, int channels, double sigma)
{
    const std::array<int, 3> boxes = wBlurBoxSizes(sigma);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    blurAxis(bits, image.height(), stride, image.width(), channels, channels, boxes);
    blurAxis(bits, image.width(), channels, image.height(), stride, channels, boxes);
}

} // namespace

std::array<int, 3> wBlurBoxSizes(double sigma)
{
    constexpr int n = 3;
    if (sigma <= 0)
        return { 1, 1, 1 };
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4);
    const int smaller = int(std::lround(m));
    std::array<int, 3> sizes {};
    for (int i = 0; i < n; ++i)
        sizes[size_t(i)] = i < smaller ? lower : upper;
    return sizes;
}

double wShadowSigma(double blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

QImage wGaussianBlur(const QImage& image, double sigma)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || sigma <= 0)
        return out;
    blurBoth(out, 4, sigma);
    return out;
}

QImage wGaussianBlurAlpha(const QImage& image, double sigma)
{
    QImage out = image.convertToFormat(QImage::Format_Alpha8);
    if (out.isNull() || sigma <= 0)
        return out;
    blurBoth(out, 1, sigma);
    return out;
}
