#pragma once

#include "kit/theme/w_color.h"

#include <QWidget>

#include <optional>

// The panel behind pull-up menus: the menu surface, opaque so nothing behind the sheet shows
// through, with a light border, clipped to `borderRadius` (32 on every corner unless given).
class TBlurMenuContainer : public QWidget {
    Q_OBJECT
public:
    explicit TBlurMenuContainer(QWidget* child, std::optional<double> borderRadius = std::nullopt, QWidget* parent = nullptr);
    double borderRadius() const { return m_radius; }
    static constexpr double kDefaultRadius = 32;
    // The surface (the popup menus' colour, opaque) and the border drawn along its edge.
    static WColor fill();
    static WColor border();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_radius;
};
