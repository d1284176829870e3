#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_context.h"

#include <QColor>

// The colour to paint with: a dynamic system colour resolved against the
// appearance in force.
inline QColor wPaintColor(const WColor& color)
{
    return color.resolve(isLightMode()).toQColor();
}
