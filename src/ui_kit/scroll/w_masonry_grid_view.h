#pragma once

#include "ui_kit/scroll/w_masonry_layout.h"

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class WFadeEdgeOverlay;
class WScrollController;
struct WFadeStops;

// A scrolling masonry grid of `itemCount` entries built by `itemBuilder(index)`, costing what is
// on screen: entries are built when they come within `cacheExtent` of the viewport and deleted
// when they are far out of it. An entry's height is measured when it is built and kept; entries
// never built count at the average measured height, so the scroll range is an estimate until the
// user has seen them. When heights above the viewport change, the first visible entry stays where
// it is on screen.
class WMasonryGridView : public QScrollArea {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget*(int index)>;
    // A stable identity of entry `index`: a built entry, and its measured height, follow its key
    // through setItems.
    using ItemKey = std::function<QString(int index)>;

    struct Options {
        WScrollController* controller = nullptr;
        std::optional<double> crossAxisSpacing {};
        double gap = 0;
        std::optional<double> mainAxisSpacing {};
        QMarginsF padding {};
        bool neverScrollable = false;
        // Sized to all entries (and so builds them all): for grids inside another scrolling view.
        bool shrinkWrap = false;
        // How far past the viewport (in pixels, each way) entries are built; one viewport when unset.
        std::optional<int> cacheExtent {};
        // For a list read from its end (a chat): entries that do not fill the viewport sit at its
        // bottom, and a view scrolled to its end stays at its end while entries change.
        bool anchorEnd = false;
        // A view scrolled to its end stays at its end while entries change (implied by anchorEnd),
        // without moving a short list to the bottom.
        bool keepEnd = false;
        // The colour behind the grid. With it the grid paints it itself, and a scroll step moves
        // the painted pixels, repainting only what comes into view (as long as nothing lies over
        // the viewport); without it every step repaints the viewport over what lies behind.
        std::optional<QColor> background {};
    };

    WMasonryGridView(
        int crossAxisCount, ItemBuilder itemBuilder, int itemCount, Options options, QWidget* parent = nullptr);
    ~WMasonryGridView() override;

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

    // New entries. With `keyOf`, built entries whose key is still listed are kept (moved, not
    // rebuilt) and measured heights carry over; without it everything is built anew.
    void setItems(int itemCount, ItemBuilder itemBuilder, ItemKey keyOf = {});
    // Entry `index` is built again (its content changed), if it is built now.
    void rebuildItem(int index);

    // How far past the viewport entries are built (one viewport when unset); a wider reach
    // builds what it takes in at once.
    void setCacheExtent(std::optional<int> cacheExtent);
    // The next frame builds only the entries it shows; afterwards the reach widens to one viewport
    // in a few steps, one per event-loop turn, so no single turn builds a viewport's worth.
    void buildVisibleFirst();
    // Whether the reach is still widening after buildVisibleFirst() or a drag of the scroll bar.
    bool widening() const { return m_widenStep > 0; }

    int itemCount() const { return int(m_entries.size()); }
    int crossAxisCount() const { return m_columns; }
    void setCrossAxisCount(int crossAxisCount);
    double mainAxisSpacing() const { return m_mainSpacing; }
    double crossAxisSpacing() const { return m_crossSpacing; }
    const QMarginsF& padding() const { return m_padding; }

    // The widget of entry `index` while it is built, else null.
    QWidget* itemWidget(int index) const;
    // The built entry that is `widget` or holds it, else -1.
    int indexOf(const QWidget* widget) const;
    // Gives the keyboard's focus to entry `index`, the last one past the end, scrolling it into view.
    void focusItem(int index);
    // The built entries' indexes, ascending.
    QList<int> builtIndexes() const;
    int builtCount() const { return m_built; }
    // Whether the view shows its end, as the last scroll left it.
    bool atEnd() const { return m_atEnd; }
    // How many entries were built since the grid was made.
    int buildsTotal() const { return m_buildsTotal; }
    // Where entry `index` is placed in the content (an estimate while it has never been built).
    QRect itemRect(int index) const;
    // Scrolls so that entry `index` is in view, building what that needs.
    void scrollToItem(int index);

    QWidget* content() const { return widget(); }
    QSize sizeHint() const override;

    // Keeps the bottom `inset` pixels of the view out of the viewport (floating controls stand
    // there): what scrolls stays above them.
    void setBottomInset(int inset);
    int bottomInset() const { return m_bottomInset; }

    // Fades the viewport's end edge out to `color` (its start edge with `reverse`), drawn by the
    // grid among its entries so that nothing lies over the viewport: a scroll step repaints the
    // faded band, not the whole viewport. Stops without `endFade` take the fade away.
    void setEdgeFade(const WFadeStops& stops, QColor color, bool reverse);
    // The fade while it shows, else null.
    WFadeEdgeOverlay* edgeFade() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        QString key;
        QPointer<QWidget> widget;
        int height = -1; // measured at `measuredWidth`; -1 when never measured (an estimate applies)
        int measuredWidth = -1;
        bool empty = false; // the builder gave no widget: the entry takes no place
        double top = 0;
        int column = 0;
        // Where the widget was last placed (asked for, and what it took): a place that stands
        // is not set again.
        QRect placed;
        QRect placedGeometry;
    };

    int columnWidth() const;
    int innerWidth() const;
    int measure(QWidget* widget, int width) const;
    void setMeasured(Entry& entry, int height, int width);
    // Heights measured at another width become estimates.
    void forgetWidth(int width);
    double estimate() const;
    // With `anchor`, that entry keeps its distance (`anchorOffset`) from the viewport's top.
    void relayout(int anchor = -1, double anchorOffset = 0);
    void relayoutKeepingView();
    void place();
    void measureBuilt(int width);
    bool buildWindow(int top, int bottom, int width);
    bool buildEntry(size_t index, int width);
    void releaseOutside(int top, int bottom);
    void releaseEntry(Entry& entry);
    // The built entry that holds the keyboard's focus (or a view inside it), or -1.
    int focusedIndex() const;
    void giveFocusTo(int index);
    void positionBuilt(int width);
    // Puts the entries built since the last call into the keyboard's order among the others.
    void orderFocusChain();
    // The built entry with the lowest index that shows in the viewport, or -1.
    int anchorIndex() const;
    // Where the entries start in the content: the padding, and the room left above them when
    // they sit at the bottom.
    double topInset() const;
    int contentTop(const Entry& entry) const;
    int cacheExtent() const;
    void widenStep();
    // Keeps the fade at its edge of the viewport, whatever the content's scroll.
    void placeEdgeFade();

    ItemBuilder m_builder;
    std::vector<Entry> m_entries;
    int m_columns;
    double m_mainSpacing;
    double m_crossSpacing;
    QMarginsF m_padding;
    bool m_shrinkWrap = false;
    std::optional<int> m_cacheExtent;
    bool m_anchorEnd = false;
    bool m_keepEnd = false;
    // Whether the view was at its end after the last layout or scroll.
    bool m_atEnd = true;
    int m_lead = 0;
    int m_built = 0;
    int m_buildsTotal = 0;
    int m_contentHeight = 0;
    // Heights measured at m_width: their sum and count give the estimate of the others; the
    // first m_prefix entries are all measured at it.
    int m_width = -1;
    double m_measuredSum = 0;
    int m_measuredCount = 0;
    size_t m_prefix = 0;
    double m_guess = 1; // the estimate of the current layout pass
    // Whether the entries' places follow their heights, and the estimate and columns they used.
    bool m_placed = false;
    double m_placedGuess = 0;
    int m_placedColumns = 0;
    std::set<size_t> m_builtSet;
    // Entries built and not yet put into the keyboard's order.
    std::set<size_t> m_unordered;
    // The columns' bottoms above entry m_prefix, and which columns hold an entry there.
    QList<double> m_prefixBottoms;
    QList<bool> m_prefixUsed;
    bool m_inLayout = false;
    bool m_remeasure = false;
    // The step of the reach's widening after buildVisibleFirst(); 0 when not widening.
    int m_widenStep = 0;
    // While the scroll bar's handle is dragged each step may show a viewport never built: only
    // what shows is built, and the reach widens again once the handle is let go.
    bool m_sliderHeld = false;
    // The edge fade, a child of the content above the entries; its band of the viewport.
    WFadeEdgeOverlay* m_fade = nullptr;
    int m_bottomInset = 0;
    double m_fadeStart = 1;
    bool m_fadeReverse = false;
};
