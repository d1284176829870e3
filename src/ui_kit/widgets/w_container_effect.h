#pragma once

#include "kit/theme/w_theme_parts.h"

#include <QGraphicsEffect>

// Draws a container with its box shadows around it and at an opacity. Unlike
// QGraphicsDropShadowEffect it takes a list of shadows, each following the
// box's rounded corners rather than the pixels' alpha.
class WContainerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit WContainerEffect(QObject* parent = nullptr);

    void setShadows(const WShadowList& shadows, double radius);
    const WShadowList& shadows() const { return m_shadows; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    // Whether the box is filled with an opaque colour: its content then blends the same drawn
    // straight onto the view or into a picture of the box first.
    void setSolid(bool solid) { m_solid = solid; }
    bool isSolid() const { return m_solid; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    // Whether `painter` paints the box's window frame, and nothing about the box needs it drawn
    // as a picture.
    bool intoWindowFrame(const QPainter* painter) const;

    WShadowList m_shadows;
    double m_radius = 0;
    double m_opacity = 1;
    bool m_solid = false;
};
