#pragma once

#include <QRectF>

class QPainter;

// The box of a task item: the app's check box in the theme in force, fitted into `rect` and
// ticked when the task is done.
void mdPaintTaskBox(QPainter& painter, const QRectF& rect, bool checked);
