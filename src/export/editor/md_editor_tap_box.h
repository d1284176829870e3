/*
 * Paints an optional rounded fill behind one child widget and turns a left-button release within
 * its bounds into a call of the stored function.
 */
#pragma once

#include "kit/theme/w_color.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <optional>

// A rounded box around one control of the editor's toolbar or popups: a release inside it is a
// tap. Its fill can change without rebuilding the control (the open popup's button).
class MdEditorTapBox : public QWidget {
    Q_OBJECT
public:
    // Adding the child to the layout reparents it to this box, which then deletes it along with
    // itself.
    MdEditorTapBox(QWidget* child, QMargins padding, double radius, std::function<void()> onTap,
        QWidget* parent = nullptr)
        : QWidget(parent)
        , m_radius(radius)
        , m_onTap(std::move(onTap))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(padding);
        layout->setSpacing(0);
        layout->addWidget(child, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
    }

    void setFill(std::optional<WColor> fill)
    {
        // Setting the same fill again asks for no repaint, and an empty one takes the background
        // away.
        if (fill == m_fill)
            return;
        m_fill = fill;
        update();
    }
    const std::optional<WColor>& fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_fill)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill->toQColor());
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    // Accepting the press makes Qt send the release here; an ignored press would go on to the
    // parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press dragged off the box and let go outside does nothing, and neither does a box
        // given an empty function.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    double m_radius = 0;
    std::function<void()> m_onTap;
    std::optional<WColor> m_fill;
};
