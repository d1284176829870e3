#pragma once

#include "kit/theme/w_color.h"

#include <QWidget>

#include <optional>

// The frosted panel behind pull-up menus: a blurred backdrop under a translucent fill with a
// light border, clipped to `borderRadius` (32 on every corner unless given).
class TBlurMenuContainer : public QWidget {
    Q_OBJECT
public:
    explicit TBlurMenuContainer(QWidget* child, std::optional<double> borderRadius = std::nullopt, QWidget* parent = nullptr);
    double borderRadius() const { return m_radius; }
    static constexpr double kDefaultRadius = 32;
    // The translucent fill and the border drawn over the blurred backdrop.
    static WColor fill();
    static WColor border();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_radius;
};
