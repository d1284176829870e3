#pragma once

#include <QRectF>

class QPainter;
class WTheme;

// The box of a task item: a read-only check box (24 units, border 1.5) fitted into `rect`,
// ticked when the task is done. Kept in one place so it can follow the app check box's look.
void mdPaintTaskBox(QPainter& painter, const QRectF& rect, bool checked, const WTheme& theme);
