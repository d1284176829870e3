#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class WContainer;

// How the kit's older filled button looks, from its parameters and the theme in force.
struct WButtonLegacyLook {
    WColor color;
    double radius = 0;
    QMarginsF padding;
    std::optional<WTextStyle> textStyle {};
    // Set when the button sits in a box of that width or height.
    std::optional<double> width {};
    std::optional<double> height {};

    bool operator==(const WButtonLegacyLook&) const = default;
};

// The kit's older filled button: `data` is a view or a text; no fade while pressed.
class WButtonLegacy : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::variant<QWidget*, QString> data = QString();
        std::function<void()> onTap {};
        std::optional<WColor> color {};
        std::optional<double> radius {};
        std::optional<QMarginsF> padding {};
        std::optional<WTextStyle> textStyle {};
        std::optional<double> width {};
        std::optional<double> height {};
    };
    // The kit's default button padding: 16w by 8h.
    static QMarginsF kPadding();
    // The fill of a button without a tap handler (the platform's quaternary system fill).
    static WColor disabledFill();

    explicit WButtonLegacy(Params params, QWidget* parent = nullptr);
    static WButtonLegacyLook resolveLook(const Params& params);

    const WButtonLegacyLook& look() const { return m_look; }
    WContainer* button() const { return m_button; }
    // Whether a width or height box wraps the button.
    bool isSized() const { return m_look.width || m_look.height; }

private:
    WButtonLegacyLook m_look;
    WContainer* m_button = nullptr;
};

// The vendor logo on the Sign in with Apple buttons: one filled path of two closed outlines, the
// body (twelve cubic segments) and the leaf (four), every point a fraction of the area.
class AppleLogoPainter {
public:
    explicit AppleLogoPainter(WColor color)
        : m_color(color)
    { }
    // The outline stretched to `size`.
    static QPainterPath path(const QSizeF& size);
    void paint(QPainter& painter, const QRectF& area) const;
    WColor color() const { return m_color; }

private:
    WColor m_color;
};

// A view painting the logo in an area 25/31 as wide as `height`.
class WAppleLogo : public QWidget {
    Q_OBJECT
public:
    WAppleLogo(double height, WColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppleLogoPainter m_painter;
};
