#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"
#include "ui_kit/widgets/w_container.h"

#include <QMarginsF>

#include <functional>

class WRow;

// How a plain button looks and behaves, resolved from its parameters and the
// theme in force.
struct WButtonLook {
    QMarginsF padding;
    WColor background;
    double radius = 0;
    bool tappable = false;
    double pressedOpacity = 0.4;
    // For texts in the content that set no style of their own.
    WTextStyle defaultTextStyle;

    bool operator==(const WButtonLook&) const = default;
};

// The app's plain tappable box: a rounded, filled box around a row, texts in
// the theme's `buttonMedium` unless they say otherwise. Enabled, it fades to
// 0.4 while pressed and reports a tap; disabled, it is drawn as it is and
// takes no taps.
class WButton : public WContainer {
    Q_OBJECT
public:
    static constexpr double kPressedOpacity = 0.4;

    WButton(WColor background, WRow* child, bool enabled, std::function<void()> onTap, QMarginsF padding, double radius,
        QWidget* parent = nullptr);

    static WButtonLook resolveLook(const WColor& background, bool enabled, const QMarginsF& padding, double radius);

    const WButtonLook& buttonLook() const { return m_buttonLook; }
    bool isEnabledButton() const { return m_buttonLook.tappable; }

private:
    WButton(const WButtonLook& look, WRow* child, std::function<void()> onTap, QWidget* parent);

    WButtonLook m_buttonLook;
};
