#pragma once

#include <QList>
#include <QMarginsF>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;

enum class WScrollPhysics {
    platform, // scrolls when the content is longer than the view
    neverScrollable, // never scrolls; wheel turns go on to the views around it
};
enum class WKeyboardDismissBehavior { manual, onDrag };

struct WListViewOptions {
    // How far past the visible area items are built ahead; 250 when not given.
    std::optional<double> cacheExtent {};
    QString key {};
    std::optional<WKeyboardDismissBehavior> keyboardDismissBehavior {};
    std::optional<QMarginsF> padding {};
    std::optional<WScrollPhysics> physics {};
    // The first item at the bottom (or right), the view starting there.
    bool reverse = false;
    Qt::Orientation scrollDirection = Qt::Vertical;
    // As long as all items together rather than as long as the room given.
    bool shrinkWrap = false;
    std::optional<double> gap {};
    // The view between item `index` and the next; an empty `gap` box when not given.
    std::function<QWidget*(int index)> separatorBuilder {};
};

// A scrolling list of `count` items with a separator between neighbours,
// built in order as they come within `cacheExtent` of the visible area.
// Built items are kept. WListView<T> supplies the items.
class WListViewBase : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kDefaultCacheExtent = 250;

    const WListViewOptions& listOptions() const { return m_options; }
    int itemCount() const { return m_count; }
    const QList<QWidget*>& builtItems() const { return m_items; }
    const QList<QWidget*>& builtSeparators() const { return m_separators; }
    bool scrollable() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    WListViewBase(int count, WListViewOptions options, QWidget* parent);

    virtual QWidget* buildItem(int index) = 0;
    // Called once the items can be built.
    void start();
    // Builds items until the visible area and the cache extent are filled
    // (all of them when the list shrink-wraps or never scrolls).
    void buildMore();

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* buildSeparator(int index);
    void append(QWidget* view);
    double extentOf(QWidget* view) const;
    QSize contentHint() const;
    void layOutContent();
    void dismissKeyboard();

    int m_count;
    WListViewOptions m_options;
    QWidget* m_content;
    QBoxLayout* m_layout;
    QList<QWidget*> m_items;
    QList<QWidget*> m_separators;
    double m_builtExtent = 0;
    bool m_building = false;
};

// A separated list over `items`: item i is itemBuilder(items[i], i, items).
template <typename T> class WListView : public WListViewBase {
public:
    using ItemBuilder = std::function<QWidget*(const T& item, int index, const QList<T>& items)>;

    WListView(ItemBuilder itemBuilder, QList<T> items, WListViewOptions options = {}, QWidget* parent = nullptr)
        : WListViewBase(int(items.size()), std::move(options), parent)
        , m_itemBuilder(std::move(itemBuilder))
        , m_listItems(std::move(items))
    {
        start();
    }

    const QList<T>& items() const { return m_listItems; }

protected:
    QWidget* buildItem(int index) override { return m_itemBuilder(m_listItems[index], index, m_listItems); }

private:
    ItemBuilder m_itemBuilder;
    QList<T> m_listItems;
};
