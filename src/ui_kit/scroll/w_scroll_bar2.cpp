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
        child->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    styleBar(child);
}

void WScrollBar2::styleBar(QAbstractScrollArea* area, Qt::Orientation orientation)
{
    const QColor thumb = myColorTheme().neutral1.withOpacity(0.3).toQColor();
    if (orientation == Qt::Horizontal) {
        area->horizontalScrollBar()->setStyleSheet(QStringLiteral(
            "QScrollBar:horizontal { background: transparent; height: %1px; margin: 0; }"
            "QScrollBar::handle:horizontal { background: %2; border-radius: %3px; min-width: 24px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
                .arg(kThickness)
                .arg(thumb.name(QColor::HexArgb))
                .arg(kThickness / 2.0));
        return;
    }
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(kThickness)
            .arg(thumb.name(QColor::HexArgb))
            .arg(kThickness / 2.0));
}
