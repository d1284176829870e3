#pragma once

#include "kit/theme/w_theme_context.h"

#include <QPalette>
#include <QWidget>

namespace testsupport {

// Fills `widget` with the theme's background in the mode in force, as the window paints it.
inline void fillThemeBackground(QWidget& widget)
{
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
    widget.setPalette(palette);
}

} // namespace testsupport
