#include "export/view/md_task_box.h"

#include "ui_kit/theme/w_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kMdTaskBoxSize = 24;
constexpr double kMdTaskBoxBorder = 1.5;

} // namespace

void mdPaintTaskBox(QPainter& painter, const QRectF& rect, bool checked, const WTheme& theme)
{
    const WThemeData::CheckboxTheme& look = theme.themeData().checkboxTheme;
    const WWidgetStates states = checked ? WWidgetStates { WWidgetState::selected } : WWidgetStates {};
    // The 24-unit box scaled into the slot, square and centred.
    const double side = std::min(rect.width(), rect.height());
    const double scale = side / kMdTaskBoxSize;
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const double border = kMdTaskBoxBorder * scale;
    const QRectF inner = box.adjusted(
        border / 2 + 3 * scale, border / 2 + 3 * scale, -border / 2 - 3 * scale, -border / 2 - 3 * scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = look.fillColor(states).toQColor();
    QPen pen(look.borderColor(states).toQColor(), border);
    painter.setPen(pen);
    painter.setBrush(checked ? QBrush(fill) : Qt::NoBrush);
    painter.drawRoundedRect(inner, 2 * scale, 2 * scale);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(inner.left() + inner.width() * 0.22, inner.top() + inner.height() * 0.52);
        tick.lineTo(inner.left() + inner.width() * 0.42, inner.top() + inner.height() * 0.72);
        tick.lineTo(inner.left() + inner.width() * 0.78, inner.top() + inner.height() * 0.30);
        painter.setPen(
            QPen(look.checkColor(states).toQColor(), border * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    painter.restore();
}
