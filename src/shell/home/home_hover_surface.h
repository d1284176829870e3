#pragma once

#include "kit/theme/w_color.h"

#include <QWidget>

#include <functional>
#include <optional>

// The home page's hover rows and buttons: `child` on a rounded surface that takes the hover
// colour under the pointer (and while highlighted); a release inside calls `onTap`.
class WUiAnimation;

class HomeHoverSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 200;

    struct Params {
        QWidget* child = nullptr;
        double radius = 4;
        std::function<void()> onTap {};
        bool highlighted = false;
        // 0xFFF0F0F2 in the light theme, `neutral1` at 6 % in the dark theme, unless given.
        std::optional<WColor> hoverColor {};
    };
    explicit HomeHoverSurface(Params params, QWidget* parent = nullptr);

    static WColor defaultHoverColor();
    bool isHovered() const { return m_hovered; }
    // 0 without hover, 1 with it, in between while the highlight fades.
    double highlight() const;
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Params m_params;
    bool m_hovered = false;
    WUiAnimation* m_animation = nullptr;
};
