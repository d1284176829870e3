#pragma once

#include <QLayout>
#include <QList>
#include <QMarginsF>
#include <QScrollArea>

#include <functional>
#include <optional>

class WScrollController;

// A staggered grid: equal columns, each item placed under the shortest column so far.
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

// A scrolling masonry grid of `itemCount` entries built by `itemBuilder(index)`.
class WMasonryGridView : public QScrollArea {
    Q_OBJECT
public:
    struct Options {
        WScrollController* controller = nullptr;
        std::optional<double> crossAxisSpacing {};
        double gap = 0;
        std::optional<double> mainAxisSpacing {};
        QMarginsF padding {};
        bool neverScrollable = false;
        bool shrinkWrap = false;
    };

    WMasonryGridView(int crossAxisCount, std::function<QWidget*(int index)> itemBuilder, int itemCount,
        Options options, QWidget* parent = nullptr);

    // The typed form: entry i is itemBuilder(items[i], i, items).
    template <class T>
    static WMasonryGridView* build(int crossAxisCount,
        std::function<QWidget*(const T& item, int index, const QList<T>& items)> itemBuilder, QList<T> items,
        Options options, QWidget* parent = nullptr)
    {
        const int count = int(items.size());
        return new WMasonryGridView(
            crossAxisCount,
            [builder = std::move(itemBuilder), items = std::move(items)](int index) {
                return builder(items[index], index, items);
            },
            count, options, parent);
    }

    WMasonryLayout* grid() const { return m_grid; }
    QWidget* content() const { return widget(); }

    QSize sizeHint() const override;

private:
    WMasonryLayout* m_grid = nullptr;
    bool m_shrinkWrap = false;
};
