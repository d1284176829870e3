#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class SlidePagination;
class WCarouselView;
class WHorizontalDrag;
class WUiAnimation;

// Drives a page carousel from outside: which page shows and moves to another one.
class WCarouselController : public QObject {
    Q_OBJECT
public:
    explicit WCarouselController(QObject* parent = nullptr);

    bool isAttached() const { return m_view != nullptr; }
    // The page the carousel is settled on (or heading for); 0 while detached.
    int page() const;
    // Moves at once.
    void jumpToPage(int page);
    // Slides there on the kit's clock, over `durationMs` (the carousel's snap time when none).
    void animateToPage(int page, int durationMs = -1);

private:
    friend class WCarouselView;
    QPointer<WCarouselView> m_view;
};

// A horizontal strip of equal pages, one per viewport: it follows mouse drags and sideways
// scrolls, snaps to whole pages, does not wrap around and never moves by itself. `settled` reports
// a page other than the one it was on when a move ends there.
class WCarouselView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSnapMs = 300;
    // A drag that moves the strip by more than this share of a page goes on to the next page.
    static constexpr double kTurnShare = 0.2;

    using PageBuilder = std::function<QWidget*(int index)>;

    WCarouselView(QList<QWidget*> pages, WCarouselController* controller, QWidget* parent = nullptr);
    // Pages made on demand: only the page shown, its neighbours and any page a move passes over
    // exist; the others are released, so a long deck costs what three pages cost.
    WCarouselView(int count, PageBuilder builder, WCarouselController* controller, QWidget* parent = nullptr);

    // Where a drag that started on page `from` and moved `dx` pixels (positive to the right)
    // settles, for `count` pages of `width`.
    static int settlePage(int from, double dx, double width, int count);

    int page() const { return m_page; }
    int count() const { return int(m_pages.size()); }
    double offset() const { return m_offset; }
    // One entry per page; nullptr for a page not built now (builder form).
    const QList<QWidget*>& pages() const { return m_pages; }
    QWidget* pageAt(int index) const { return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr; }
    // How many pages exist now.
    int builtCount() const;
    bool isAnimating() const;
    void jumpToPage(int page);
    // Slides there on the kit's clock, over `durationMs` (kSnapMs when none).
    void animateToPage(int page, int durationMs = kSnapMs);

signals:
    void settled(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOffset(double offset);
    void place();
    // Builder form: makes the pages in view and beside the one settled on, releases the rest.
    void realise();
    void settle(int page, bool animate, int durationMs = kSnapMs);
    void arrive(int page);
    void setUp(WCarouselController* controller);

    QList<QWidget*> m_pages;
    PageBuilder m_builder;
    WHorizontalDrag* m_drag = nullptr;
    WUiAnimation* m_snap = nullptr;
    double m_offset = 0;
    int m_page = 0;
    int m_dragFrom = 0;
    double m_dragStartOffset = 0;
    double m_snapFrom = 0;
    double m_snapTo = 0;
    int m_snapPage = 0;
};

// A carousel of equal pages with the slide pagination control pinned to its bottom edge, as the
// flash-card and quiz pages show their decks.
class WSlidable : public QWidget {
    Q_OBJECT
public:
    WSlidable(QList<QWidget*> items, std::function<void(int index)> onChanged, double height,
        WCarouselController* controller = nullptr, QWidget* parent = nullptr);
    // `count` pages made by `builder` as they come near the view (see WCarouselView).
    WSlidable(int count, WCarouselView::PageBuilder builder, std::function<void(int index)> onChanged, double height,
        WCarouselController* controller = nullptr, QWidget* parent = nullptr);

    // The carousel's height within `height`: less the larger indicator radius, the spacing and 4h.
    static double carouselHeight(double height, double indicatorRadius, double currentIndicatorRadius, double spacing);

    double indicatorRadius() const { return m_indicatorRadius; }
    double currentIndicatorRadius() const { return m_currentIndicatorRadius; }
    double spacingBetweenIndicator() const { return m_spacing; }

    // The height the carousel and its control are laid out for (a page that fills its area
    // passes its own height as it changes).
    void setHeight(double height);
    // How the page menu names one page: a message key with {x} ("common.card_x" when empty).
    void setPageKey(QLatin1StringView key);

    int currentIndex() const { return m_current; }
    WCarouselView* carousel() const { return m_carousel; }
    WCarouselController* controller() const { return m_controller; }
    SlidePagination* pagination() const { return m_pagination; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUp();
    void pageChanged(int index);
    void paginationTapped(int index);
    void buildPagination();
    void place();

    std::function<void(int)> m_onChanged;
    double m_height;
    double m_indicatorRadius;
    double m_currentIndicatorRadius;
    double m_spacing;
    int m_current = 0;
    WCarouselController* m_controller = nullptr;
    WCarouselView* m_carousel = nullptr;
    SlidePagination* m_pagination = nullptr;
    QLatin1StringView m_pageKey;
};
