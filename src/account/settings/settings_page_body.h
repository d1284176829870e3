#pragma once

#include <QList>
#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

// The scrolling column of a settings sub page: side margins of 20 units, 8 at the top, blocks 20
// apart. Its blocks are built again from the stores whenever the page asks (`setBlocks`), so
// every rebuild reads them afresh.
class SettingsPageBody : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kSideMargin = 20;
    static constexpr double kTopMargin = 8;
    static constexpr double kBlockGap = 20;

    explicit SettingsPageBody(QWidget* parent = nullptr);

    // Replaces the blocks, keeping the scroll position.
    void setBlocks(const QList<QWidget*>& blocks);
    const QList<QWidget*>& blocks() const { return m_blocks; }

private:
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_blocks;
};
