#include "ui_kit/widgets/w_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using BlurDivisions = std::array<std::vector<uchar>, 3>;

// The rounded mean of each possible window sum, per box: a look-up instead of a division.
BlurDivisions blurDivisions(const std::array<int, 3>& boxes)
{
    BlurDivisions divide;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int window = boxes[i];
        divide[i].resize(size_t(255 * window + 1));
        for (int sum = 0; sum <= 255 * window; ++sum)
            divide[i][size_t(sum)] = uchar((sum + window / 2) / window);
    }
    return divide;
}

// One box pass over a line of `count` pixels of `channels` bytes; `divide` maps a window's sum to
// its rounded mean. Only the ends clamp to the edge pixel: the middle of the line, where the
// window lies inside it, reads without bounds checks.
void boxLine(const uchar* src, uchar* dst, int count, int channels, int radius, const uchar* divide)
{
    const int last = count - 1;
    const int head = std::min(count, radius);
    const int tail = std::max(head, std::min(count, last - radius));
    for (int c = 0; c < channels; ++c) {
        const uchar* in = src + c;
        uchar* out = dst + c;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += in[std::clamp(i, 0, last) * channels];
        const auto clamped = [&](int x) {
            out[x * channels] = divide[sum];
            sum += in[std::min(x + radius + 1, last) * channels] - in[std::max(x - radius, 0) * channels];
        };
        int x = 0;
        for (; x < head; ++x)
            clamped(x);
        for (; x < tail; ++x) {
            out[x * channels] = divide[sum];
            sum += in[(x + radius + 1) * channels] - in[(x - radius) * channels];
        }
        for (; x < count; ++x)
            clamped(x);
    }
}

// Three box passes along each row of `width` pixels of `channels` bytes.
void blurRows(uchar* bits, int width, int height, qsizetype stride, int channels, const std::array<int, 3>& boxes,
    const BlurDivisions& divide)
{
    const size_t bytes = size_t(width) * channels;
    std::vector<uchar> a(bytes), b(bytes);
    // A shape's rows repeat (its flat middle) or are even (the margin around it): an even row
    // blurs to itself, and a row like the one before blurs to the same.
    std::vector<uchar> previousIn, previousOut;
    for (int y = 0; y < height; ++y) {
        uchar* row = bits + y * stride;
        std::copy_n(row, bytes, a.data());
        bool even = true;
        for (size_t i = size_t(channels); even && i < bytes; i += size_t(channels))
            even = std::equal(a.begin() + qsizetype(i), a.begin() + qsizetype(i) + channels, a.begin());
        if (even)
            continue;
        if (a != previousIn) {
            previousIn = a;
            for (size_t i = 0; i < boxes.size(); ++i) {
                boxLine(a.data(), b.data(), width, channels, (boxes[i] - 1) / 2, divide[i].data());
                std::swap(a, b);
            }
            previousOut = a;
        }
        std::copy_n(previousOut.data(), bytes, row);
    }
}

// Three box passes down the columns, a whole row of sums at a time: the image is read in the
// order it lies in memory, and each byte of a row is its own column.
void blurColumns(uchar* bits, int width, int height, qsizetype stride, int channels,
    const std::array<int, 3>& boxes, const BlurDivisions& divide)
{
    const size_t bytes = size_t(width) * channels;
    std::vector<uchar> a(bytes * size_t(height)), b(a.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(bits + y * stride, bytes, a.data() + size_t(y) * bytes);
    std::vector<int> sums(bytes);
    const int last = height - 1;
    const auto rowOf = [&](const std::vector<uchar>& image, int y) { return image.data() + size_t(y) * bytes; };
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int radius = (boxes[i] - 1) / 2;
        const uchar* mean = divide[i].data();
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = -radius; k <= radius; ++k) {
            const uchar* row = rowOf(a, std::clamp(k, 0, last));
            for (size_t j = 0; j < bytes; ++j)
                sums[j] += row[j];
        }
        for (int y = 0; y < height; ++y) {
            uchar* out = b.data() + size_t(y) * bytes;
            for (size_t j = 0; j < bytes; ++j)
                out[j] = mean[sums[j]];
            const uchar* entering = rowOf(a, std::min(y + radius + 1, last));
            const uchar* leaving = rowOf(a, std::max(y - radius, 0));
            for (size_t j = 0; j < bytes; ++j)
                sums[j] += entering[j] - leaving[j];
        }
        std::swap(a, b);
    }
    for (int y = 0; y < height; ++y)
        std::copy_n(a.data() + size_t(y) * bytes, bytes, bits + y * stride);
}

void blurBoth(QImage& image, int channels, double sigma)
{
    const std::array<int, 3> boxes = wBlurBoxSizes(sigma);
    const BlurDivisions divide = blurDivisions(boxes);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    blurRows(bits, image.width(), image.height(), stride, channels, boxes, divide);
    blurColumns(bits, image.width(), image.height(), stride, channels, boxes, divide);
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
