#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The few platform symbols of the title bar and page headers, drawn as strokes so they stay
// sharp at any scale.
enum class MacNavIcon { backChevron, sidebarLeft, sidebarRight };

// Draws the symbol centred in a square of side `size` around `center`.
void paintMacNavIcon(QPainter& painter, MacNavIcon icon, const QPointF& center, double size, const QColor& color);
