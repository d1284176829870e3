#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_parts.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

class WContainerEffect;
class WShadowTracker;

// How a container looks and behaves, resolved from its parameters alone.
struct WContainerLook {
    std::optional<double> width {};
    std::optional<double> height {};
    // 0 means square corners.
    double radius = 0;
    std::optional<WColor> color {};
    std::optional<WLinearGradient> gradient {};
    WShadowList shadows {};
    // Set only when a border is drawn.
    std::optional<double> borderWidth {};
    WColor borderColor = WColors::transparent;
    QMarginsF padding {};
    // Where the child sits: the padding plus the border.
    QMarginsF childInsets {};
    bool center = false;
    bool tappable = false;
    // The content's opacity while pressed; 1 without a tap handler.
    double pressedOpacity = 1;

    bool operator==(const WContainerLook&) const = default;
};

// The kit's decorated box, and with a tap handler its standard tappable
// surface: while pressed the whole box fades to `pressedOpacity`; a release
// inside, or Return, Enter or Space while it has the focus, calls `onTap`. Without a handler it takes no taps: they go
// on to the views beneath.
class WContainer : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget* child = nullptr;
        std::function<void()> onTap {};
        // Width and height when those are not given.
        std::optional<double> size {};
        std::optional<double> width {};
        std::optional<double> height {};
        // One radius for all four corners; none is square.
        std::optional<double> radius {};
        std::optional<WColor> color {};
        std::optional<WLinearGradient> gradient {};
        std::optional<WShadowList> boxShadow {};
        // A border is drawn only when its width is given.
        std::optional<double> borderWidth {};
        std::optional<WColor> borderColor {};
        std::optional<QMarginsF> padding {};
        bool center = false;
        double pressedOpacity = 0.4;
    };

    explicit WContainer(Params params, QWidget* parent = nullptr);
    ~WContainer() override;

    static WContainerLook resolveLook(const Params& params);

    const WContainerLook& look() const { return m_look; }
    // The same box in other colours (another theme's): fill, border and shadows.
    void recolor(std::optional<WColor> color, std::optional<WColor> borderColor, WShadowList shadows);
    QWidget* child() const { return m_child; }
    bool isPressed() const { return m_pressed; }
    // The opacity the box and its content are drawn at now.
    double contentOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setPressed(bool pressed);
    void updateEffect();

    WContainerLook m_look;
    QWidget* m_child = nullptr;
    WShadowTracker* m_shadowTracker = nullptr;
    bool m_pressed = false;
};
