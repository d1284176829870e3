/*
 * Scrolls a column of blocks vertically and lets the page's background show through; setBlocks
 * swaps the blocks while the frame and layout stay.
 */
#include "account/settings/settings_page_body.h"

#include "kit/theme/w_screen_util.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

SettingsPageBody::SettingsPageBody(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("SettingsPageBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's own background shows through.
    viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("SettingsPageColumn"));
    m_layout = new QVBoxLayout(m_column);
    const int side = int(std::lround(kSideMargin * 1.0_w));
    m_layout->setContentsMargins(side, int(std::lround(kTopMargin * 1.0_h)), side, side);
    m_layout->setSpacing(int(std::lround(kBlockGap * 1.0_h)));
    // Blocks are inserted ahead of this stretch, so it stays last and keeps a short column at the
    // top.
    m_layout->addStretch(1);
    setWidget(m_column);
    // setWidget turns the fill on; the page's background must show through.
    m_column->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

void SettingsPageBody::setBlocks(const QList<QWidget*>& blocks)
{
    const int scrolled = verticalScrollBar()->value();
    // Deleting a block also takes it out of the layout, so the new list must not reuse an old
    // block.
    for (QWidget* old : m_blocks)
        delete old;
    m_blocks = blocks;
    int index = 0;
    for (QWidget* block : m_blocks)
        m_layout->insertWidget(index++, block);
    // Sizes the column first so the scroll range fits the new blocks; a position beyond it is
    // clamped.
    m_column->adjustSize();
    verticalScrollBar()->setValue(scrolled);
}
