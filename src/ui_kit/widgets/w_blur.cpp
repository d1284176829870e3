#include "ui_kit/widgets/w_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass over a line of `count` pixels of `channels` bytes, `step` bytes apart; `divide`
// maps a window's sum to its rounded mean. Only the ends clamp to the edge pixel: the middle of
// the line, where the window lies inside it, reads without bounds checks.
void boxLine(const uchar* src, uchar* dst, int count, qsizetype step, int channels, int radius, const uchar* divide)
{
    const int last = count - 1;
    const int head = std::min(count, radius);
    const int tail = std::max(head, std::min(count, last - radius));
    for (int c = 0; c < channels; ++c) {
        const uchar* in = src + c;
        uchar* out = dst + c;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += in[std::clamp(i, 0, last) * step];
        const auto clamped = [&](int x) {
            out[x * step] = divide[sum];
            sum += in[std::min(x + radius + 1, last) * step] - in[std::max(x - radius, 0) * step];
        };
        int x = 0;
        for (; x < head; ++x)
            clamped(x);
        for (; x < tail; ++x) {
            out[x * step] = divide[sum];
            sum += in[(x + radius + 1) * step] - in[(x - radius) * step];
        }
        for (; x < count; ++x)
            clamped(x);
    }
}

// Three box passes along one axis; `lines` lines of `count` pixels of `channels` bytes.
void blurAxis(uchar* bits, int lines, qsizetype lineStride, int count, qsizetype step, int channels,
    const std::array<int, 3>& boxes)
{
    // The rounded mean of each possible window sum, per box: a look-up instead of a division.
    std::array<std::vector<uchar>, 3> divide;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int window = boxes[i];
        divide[i].resize(size_t(255 * window + 1));
        for (int sum = 0; sum <= 255 * window; ++sum)
            divide[i][size_t(sum)] = uchar((sum + window / 2) / window);
    }
    const size_t bytes = size_t(count) * channels;
    std::vector<uchar> a(bytes), b(bytes);
    // A shape's lines repeat (its flat middle) or are even (the margin around it): an even line
    // blurs to itself, and a line like the one before blurs to the same.
    std::vector<uchar> previousIn, previousOut;
    for (int line = 0; line < lines; ++line) {
        uchar* start = bits + line * lineStride;
        if (step == channels) {
            std::copy_n(start, bytes, a.data());
        } else {
            for (int x = 0; x < count; ++x)
                std::copy_n(start + x * step, channels, a.data() + x * channels);
        }
        bool even = true;
        for (size_t i = size_t(channels); even && i < bytes; i += size_t(channels))
            even = std::equal(a.begin() + qsizetype(i), a.begin() + qsizetype(i) + channels, a.begin());
        if (even)
            continue;
        if (a != previousIn) {
            previousIn = a;
            for (size_t i = 0; i < boxes.size(); ++i) {
                boxLine(a.data(), b.data(), count, channels, channels, (boxes[i] - 1) / 2, divide[i].data());
                std::swap(a, b);
            }
            previousOut = a;
        }
        const uchar* out = previousOut.data();
        if (step == channels) {
            std::copy_n(out, bytes, start);
        } else {
            for (int x = 0; x < count; ++x)
                std::copy_n(out + x * channels, channels, start + x * step);
        }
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
