#pragma once

#include "kit/theme/w_color.h"
#include "shell/layout/mac_nav_icon.h"

#include <QWidget>

#include <functional>

class QVariantAnimation;

// How the title-bar and header icon buttons look, from their side length and the theme.
struct MacHoverIconButtonLook {
    double size = 0;
    double radius = 0;
    double iconSize = 0;
    WColor iconColor;
    WColor hoverFill;
    int highlightMs = 0;

    bool operator==(const MacHoverIconButtonLook&) const = default;
};

// A square icon button on a transparent surface: rounded corners, a hover fill that fades in
// and out, a tap on release inside.
class MacHoverIconButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 200;

    MacHoverIconButton(double size, MacNavIcon icon, std::function<void()> onTap, QWidget* parent = nullptr);

    // Corners 6 r, icon 18 w in `neutral1` at 55 %, hover fill 0xFFF0F0F2 (light) or `neutral1`
    // at 6 % (dark).
    static MacHoverIconButtonLook resolveLook(double size);

    const MacHoverIconButtonLook& look() const { return m_look; }
    MacNavIcon icon() const { return m_icon; }
    void setIcon(MacNavIcon icon);
    // 0 without hover, 1 with it, in between while the highlight fades.
    double highlight() const { return m_highlight; }
    QVariantAnimation* highlightAnimation() const { return m_animation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fadeTo(double target);

    MacHoverIconButtonLook m_look;
    MacNavIcon m_icon;
    QVariantAnimation* m_animation = nullptr;
    double m_highlight = 0;
};
