/*
 * Wraps a scroll area and gives its bar a thin rounded look through a style sheet, or turns the
 * vertical bar off when disabled. The styling is a static function, so areas outside this wrapper
 * can use it too.
 */
#include "ui_kit/scroll/w_scroll_bar2.h"

#include "kit/theme/w_theme_context.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

WScrollBar2::WScrollBar2(QAbstractScrollArea* child, bool enabled, QWidget* parent)
    : QWidget(parent)
    , m_enabled(enabled)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!child)
        return;
    layout->addWidget(child);
    if (!enabled) {
        // Only the bar goes away; the area can still be scrolled by wheel or code.
        child->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    styleBar(child);
}

void WScrollBar2::styleBar(QAbstractScrollArea* area, Qt::Orientation orientation)
{
    // The colour is written into the sheet as text, so a later theme change needs another call.
    const QColor thumb = myColorTheme().neutral1.withOpacity(0.3).toQColor();
    const bool vertical = orientation == Qt::Vertical;
    // The sheet names the bar's axis, its thickness across it and the thumb's length along it.
    const QString sheet = QStringLiteral(
        "QScrollBar:%4 { background: transparent; %5: %1px; margin: 0; }"
        "QScrollBar::handle:%4 { background: %2; border-radius: %3px; min-%6: 24px; }"
        "QScrollBar::add-line:%4, QScrollBar::sub-line:%4 { %6: 0; }"
        "QScrollBar::add-page:%4, QScrollBar::sub-page:%4 { background: transparent; }")
                        .arg(kThickness)
                        .arg(thumb.name(QColor::HexArgb))
                        .arg(kThickness / 2.0)
                        .arg(vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"),
                            vertical ? QStringLiteral("width") : QStringLiteral("height"),
                            vertical ? QStringLiteral("height") : QStringLiteral("width"));
    (vertical ? area->verticalScrollBar() : area->horizontalScrollBar())->setStyleSheet(sheet);
}
