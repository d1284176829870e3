#pragma once

#include <QLayout>
#include <QList>

// A staggered grid: equal columns, each item placed under the shortest column so far. It lays out
// every item it holds: for short, fixed sets (a sheet's tiles); lists that grow use
// WMasonryGridView.
class WMasonryLayout : public QLayout {
    Q_OBJECT
public:
    WMasonryLayout(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, QWidget* parent = nullptr);
    ~WMasonryLayout() override;

    int crossAxisCount() const { return m_columns; }
    // A new column count (at least 1) lays the same items out again.
    void setCrossAxisCount(int crossAxisCount);
    double mainAxisSpacing() const { return m_mainSpacing; }
    double crossAxisSpacing() const { return m_crossSpacing; }
    double columnWidth(double width) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    // Places the items in `rect` (or only measures); answers the height used.
    int doLayout(const QRect& rect, bool apply) const;

    int m_columns;
    double m_mainSpacing;
    double m_crossSpacing;
    QList<QLayoutItem*> m_items;
};
