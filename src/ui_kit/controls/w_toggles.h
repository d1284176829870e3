#pragma once

#include "kit/theme/w_color.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// How a switch is drawn and whether it answers taps.
struct WSwitchLook {
    WColor trackColor;
    WColor thumbColor = WColors::white;
    double opacity = 1;
    QSizeF size;
    bool enabled = true;
    bool operator==(const WSwitchLook&) const = default;
};

// An on/off switch painted by the kit. The owner holds the value: a tap asks to flip it through
// `onChanged`. Disabled, it is drawn at `disabledOpacity` and swallows every tap.
class WSwitch : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool value = false;
        std::function<void(bool)> onChanged {};
        WColor activeColor = WColors::systemGreen;
        WColor inactiveTrackColor = 0x29787880;
        std::optional<bool> enabled {};
        double disabledOpacity = 0.4;
        std::optional<double> width {};
    };
    explicit WSwitch(Params params, QWidget* parent = nullptr);
    static WSwitchLook resolveLook(const Params& params);
    const WSwitchLook& look() const { return m_look; }
    bool value() const { return m_params.value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Params m_params;
    WSwitchLook m_look;
};

// The app's switch: `switchActiveColor` when on; `neutral1` at 10 % (light) or `neutral5`
// (dark) when off.
class TSwitch : public WSwitch {
    Q_OBJECT
public:
    struct Params {
        bool value = false;
        std::function<void(bool)> onChanged {};
        std::optional<bool> enabled {};
        std::optional<double> width {};
        double disabledOpacity = 0.4;
    };
    explicit TSwitch(Params params, QWidget* parent = nullptr);
    static WSwitch::Params toSwitch(const Params& params);
};

// How a checkbox is drawn, checked or not; anything can paint a box from it.
struct WCheckboxLook {
    double size = 24;
    WColor fill;
    WColor border;
    double borderWidth = 1.5;
    WColor check;
    bool checked = false;
    bool operator==(const WCheckboxLook&) const = default;
    // Paints the box into `area` (a `size` square): a rounded square and, checked, the tick.
    void paint(QPainter& painter, const QRectF& area) const;
};

// A checkbox painted by the kit, checked by its value. A tap on the box or its padding asks the
// owner to flip it through `onChanged`.
class WCheckbox : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool value = false;
        std::function<void()> onChanged {};
        std::optional<QMarginsF> padding {};
        double size = 24;
        std::optional<WColor> activeColor {};
        std::optional<WColor> fillColor {};
        std::optional<WColor> inactiveFillColor {};
        WColor inactiveBorderColor = 0x33000000;
        WColor checkColor = WColors::white;
        double borderWidth = 1.5;
    };
    explicit WCheckbox(Params params, QWidget* parent = nullptr);
    static WCheckboxLook resolveLook(const Params& params);
    const WCheckboxLook& look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Params m_params;
    WCheckboxLook m_look;
};

// The app's checkbox: unchecked border `neutral1` at 20 %, tick `neutral9`, 24 wide.
class TCheckbox : public WCheckbox {
    Q_OBJECT
public:
    struct Params {
        bool value = false;
        std::function<void()> onChanged {};
        std::optional<QMarginsF> padding {};
        std::optional<WColor> activeColor {};
        std::optional<WColor> fillColor {};
        std::optional<WColor> inactiveFillColor {};
        std::optional<WColor> inactiveBorderColor {};
        double size = 24;
    };
    explicit TCheckbox(Params params, QWidget* parent = nullptr);
    static WCheckbox::Params toCheckbox(const Params& params);
    // The look of a box of this value in the theme in force, for views that paint boxes
    // themselves (task lists).
    static WCheckboxLook resolveLook(const Params& params);
};

// A slider painted by the kit, from `min` to `max`; dragging reports values through `onChanged`.
class WSlider : public QWidget {
    Q_OBJECT
public:
    struct Params {
        double value = 0;
        std::function<void(double)> onChanged {};
        WColor activeColor = WColors::systemBlue;
        WColor inactiveColor = 0x33000000;
        WColor thumbColor = WColors::white;
        double min = 0;
        double max = 1000;
    };
    explicit WSlider(Params params, QWidget* parent = nullptr);
    const Params& params() const { return m_params; }
    // The owner's new value, drawn at once.
    void setValue(double value);
    double thumbRadius() const;
    // The value at a horizontal position, clamped to the range.
    double valueAt(double x) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void report(double x);

    Params m_params;
};

// The app's slider: inactive track `neutral1` at 20 %, range 0 to 1000.
class TSlider : public WSlider {
    Q_OBJECT
public:
    TSlider(double value, std::function<void(double)> onChanged, WColor activeColor, QWidget* parent = nullptr);
};
