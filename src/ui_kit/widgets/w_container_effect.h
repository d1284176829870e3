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

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    WShadowList m_shadows;
    double m_radius = 0;
    double m_opacity = 1;
};
