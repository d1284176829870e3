#pragma once

#include <QImage>

#include <array>

// A Gaussian blur of standard deviation `sigma` in both directions, made of
// three box blurs per axis (close to the true kernel at a fraction of the
// cost). Pixels past the edges repeat the edge pixel. The result is
// premultiplied ARGB32 with the source's device pixel ratio; `sigma` is in
// image pixels.
QImage wGaussianBlur(const QImage& image, double sigma);
// The same blur of the alpha channel alone, as Format_Alpha8: each alpha value equals that of
// wGaussianBlur, for a quarter of the work. For shapes whose colour is applied afterwards.
QImage wGaussianBlurAlpha(const QImage& image, double sigma);

// The widths of the three boxes that together approximate `sigma`; each odd.
std::array<int, 3> wBlurBoxSizes(double sigma);

// The blur sigma of a box shadow of the given blur radius.
double wShadowSigma(double blurRadius);
