#pragma once

#include "ui_kit/scroll/w_scroll_bar2.h"

#include <QColor>
#include <QProxyStyle>

// The app's look for Qt's own controls, over the platform's style: every scroll bar of every
// scroll area is the kit's thin one (WScrollBar2): no arrow buttons, no track, a rounded thumb
// in the theme's colour of the mode in force. A pop-up window (menu, tooltip, sheet or tool
// window) that would be translucent is made opaque while the screen has no compositing manager,
// which would show its clear pixels black. Everything else is the base style's.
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

    // Whether `widget` is a window of its own that pops up over the app's: a menu, a tooltip, a
    // sheet, dialog or tool window.
    static bool isPopupWindow(const QWidget* widget);
    // Takes away what would let the screen beneath show through `widget`: the translucent
    // background, a window opacity below 1, a palette window colour with alpha.
    static void makeOpaque(QWidget* widget);

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    int pixelMetric(
        PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};
