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

void WScrollBar2::styleBar(QAbstractScrollArea* area)
{
    const QColor thumb = myColorTheme().neutral1.withOpacity(0.3).toQColor();
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(kThickness)
            .arg(thumb.name(QColor::HexArgb))
            .arg(kThickness / 2.0));
}
