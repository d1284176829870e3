#pragma once

#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

// `top` (with its alpha) painted over the opaque `bottom`.
inline QColor blendOver(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    auto mix = [a](int over, int under) { return int(over * a + under * (1 - a) + 0.5); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// The largest difference of one channel between two colours.
inline int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

} // namespace testsupport
