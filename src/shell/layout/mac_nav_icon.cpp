/*
 * Draws each symbol from coordinates given as fractions of a square box, so one set of numbers
 * serves all sizes. The back chevron is drawn first and returns early; the two sidebar symbols
 * share the rest and differ in the side their panel is on.
 */
#include "shell/layout/mac_nav_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void paintMacNavIcon(QPainter& painter, MacNavIcon icon, const QPointF& center, double size, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(center.x() - size / 2, center.y() - size / 2, size, size);
    auto at
        = [&box](double x, double y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };

    if (icon == MacNavIcon::backChevron) {
        // The stroke grows with the icon but never gets thinner than 1: size 18 gives 1.98, size 8
        // would give 0.88 and gets 1.
        QPen pen(color, std::max(1.0, size * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath path(at(0.62, 0.2));
        path.lineTo(at(0.34, 0.5));
        path.lineTo(at(0.62, 0.8));
        painter.drawPath(path);
        painter.restore();
        return;
    }

    // A window outline split by a panel line; the panel holds three short rows.
    const bool left = icon == MacNavIcon::sidebarLeft;
    const double stroke = std::max(1.0, size * 0.08);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF frame(at(0.06, 0.16), at(0.94, 0.84));
    painter.drawRoundedRect(frame, size * 0.14, size * 0.14);
    // The two variants mirror each other around 0.5: the split at 0.38 becomes 0.62, and rows from
    // 0.16 to 0.28 become 0.72 to 0.84.
    const double split = left ? 0.38 : 0.62;
    painter.drawLine(at(split, 0.16), at(split, 0.84));
    const double rowFrom = left ? 0.16 : 0.72;
    const double rowTo = left ? 0.28 : 0.84;
    for (const double y : { 0.32, 0.44, 0.56 })
        painter.drawLine(at(rowFrom, y), at(rowTo, y));
    painter.restore();
}
