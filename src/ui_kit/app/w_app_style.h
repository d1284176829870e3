#pragma once

#include "ui_kit/scroll/w_scroll_bar2.h"

#include <QColor>
#include <QProxyStyle>

// The app's look for Qt's own controls, over the platform's style: every scroll bar of every
// scroll area is the kit's thin one (WScrollBar2): no arrow buttons, no track, a rounded thumb
// in the theme's colour of the mode in force. Everything else is the base style's.
class WAppStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kScrollBarWidth = WScrollBar2::kThickness;
    static constexpr int kScrollBarMinLength = 24;

    // Over a fresh copy of the style named `baseName` (the platform's default when empty).
    explicit WAppStyle(const QString& baseName = QString());

    // The thumb: the theme's `neutral1` at 30 %, black at 30 % before a theme is set up.
    static QColor thumbColor();

    // Makes the app style the application's; false when it already was (nothing to undo).
    static bool install();
    // Puts the style that was in force before install() back.
    static void uninstall();

    int pixelMetric(
        PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};
