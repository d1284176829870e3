/*
 * Shows transcript segments in a list view whose delegate paints the rows, or an empty state that
 * says why there are none. New segments go through `setTranscripts` into the model, which reports
 * whether anything changed; changes, scrolling, resizing and showing all end in `scheduleMeasure`.
 * That posts one `measureVisible`, which swaps estimated heights on screen for measured ones and
 * has `relayoutRows` lay the list out again without the reader's place jumping. A scrollable list
 * moves its own bar, while a growing one takes the height of its rows and moves the bar of the
 * view around it. Pending layouts have to run before any row position is read, and the scroll
 * state has to be read before a new layout changes it.
 */
#include "recording/views/realtime_transcript.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/widgets/w_text.h"

#include <QListView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const WScreenUtil& rowScreen() { return WScreenUtil::instance(); }

// Reports where a row was pressed, so a chip tap is told from a text tap.
class TranscriptListView : public QListView {
public:
    using QListView::contentsSize;
    using QListView::executeDelayedItemsLayout;
    using QListView::scheduleDelayedItemsLayout;
    using QListView::setViewportMargins;
    using QListView::viewportMargins;
    // Gets the row and the point within it, counted from the row's top left corner.
    std::function<void(const QModelIndex&, const QPoint&)> onClick;

protected:
    // The row is looked up where the button is released. The release that follows a double click
    // finds the editor open, so it does not count as another tap.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QListView::mouseReleaseEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && onClick && state() != QAbstractItemView::EditingState)
            onClick(index, event->position().toPoint() - visualRect(index).topLeft());
    }
};

} // namespace

// Builds both pages and connects the signals before the first `setTranscripts`, so the initial
// rows take the same path as later ones. The list is not placed in its holder here:
// `updateScrollBar` does that on this first call.
RealtimeTranscript::RealtimeTranscript(QList<AudioTranscript> transcripts, Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    const WScreenUtil& s = rowScreen();
    m_stack = new QStackedLayout(this);
    m_model = new RealtimeTranscriptModel(this);
    m_delegate = new AudioTranscriptSentenceDelegate(m_model,
        { .showPlayIcon = m_options.showPlayIcon,
            .showSpeaker = m_options.showSpeaker,
            .gap = m_options.gap,
            .contentTextStyle = m_options.contentTextStyle,
            .translationTextStyle = m_options.translationTextStyle,
            .timelineTextStyle = m_options.timelineTextStyle,
            .speakerTextStyle = m_options.speakerTextStyle },
        this);
    auto* list = new TranscriptListView;
    // Kept as a plain QListView, but it has to stay a `TranscriptListView`: other methods cast it
    // back with `static_cast`, which checks nothing.
    m_list = list;
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked);
    // A list that grows to its rows changes height whenever a row is measured; only a new width
    // lays its rows out again (below), not each of those heights.
    m_list->setResizeMode(m_options.scrollable ? QListView::Adjust : QListView::Fixed);
    // Every row's height is known or estimated without shaping, so one pass lays out any number.
    m_list->setLayoutMode(QListView::SinglePass);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The extra scaled 6 and 10 widen the right and bottom edges beyond the caller's padding.
    // `fitToRows` reads these margins back, so a change here also changes a growing list's height.
    list->setViewportMargins(int(m_options.padding.left()), int(m_options.padding.top()),
        int(m_options.padding.right() + s.w(6)), int(m_options.padding.bottom() + s.h(10)));
    list->onClick = [this](const QModelIndex& index, const QPoint& at) { handleClick(index, at); };
    m_delegate->setView(m_list);
    m_delegate->onEstimatePainted = [this] { scheduleMeasure(); };
    // The viewport's resizes are watched rather than this widget's, because the viewport's width
    // is what the rows are laid out in.
    m_list->viewport()->installEventFilter(this);
    QScrollBar* bar = m_list->verticalScrollBar();
    // Starts true for a reversed list that scrolls, so the first range change already takes it to
    // the bottom.
    m_followBottom = m_options.reverse && m_options.scrollable;
    // Scrolling decides whether the list follows its end: with a maximum of 1000, a value of 990
    // stops following and 1000 resumes it. Rows that scrolled in may still have estimated heights,
    // hence the measuring.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        m_followBottom = m_options.reverse && m_options.scrollable && value >= bar->maximum();
        scheduleMeasure();
    });
    // A reversed list at its bottom edge stays there when its rows grow, shrink or reflow.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        // A growing range leaves the bar's value alone, so without this the newest row would slip
        // below the edge.
        if (m_followBottom)
            bar->setValue(bar->maximum());
    });

    m_listHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(m_listHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    if (!m_options.scrollable) {
        // Sized to its rows, the list has nothing to scroll: wheel turns reach the outer view.
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Takes the spare height, so the list keeps the height of its rows and sits at the top of
        // the holder.
        holderLayout->addStretch(1);
    }
    m_stack->addWidget(m_listHolder);
    m_emptyHolder = new QWidget;
    new QVBoxLayout(m_emptyHolder);
    m_stack->addWidget(m_emptyHolder);
    setMinimumHeight(int(m_options.minHeight));
    // Qt accepts no widget size above QWIDGETSIZE_MAX, so a larger option is cut to it before the
    // conversion to int.
    setMaximumHeight(int(std::min(m_options.maxHeight, double(QWIDGETSIZE_MAX))));

    // Repaints only if the flipped range meets the rows on screen: a change in rows 40 to 41 costs
    // nothing while rows 10 to 20 show.
    connect(m_model, &RealtimeTranscriptModel::activeChanged, this, [this](int first, int last) {
        const std::optional<std::pair<int, int>> rows = visibleRows();
        if (rows && first <= rows->second && last >= rows->first)
            m_list->viewport()->update();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        // Reversed lists keep the newest row at the bottom edge.
        if (m_options.reverse && m_options.scrollable)
            m_list->scrollToBottom();
    });
    setTranscripts(transcripts);
    if (m_options.jumToHighline) {
        // The jump waits for a zero-delay shot instead of running inside the constructor. The
        // guarded pointer turns it into a no-op if the view is gone by then.
        QPointer<RealtimeTranscript> self(this);
        WUiClock::instance().singleShot(0, this, [self] {
            if (self)
                self->initialJump();
        });
    }
}

QSize RealtimeTranscript::sizeHint() const { return QSize(int(rowScreen().w(375)), int(rowScreen().h(400))); }

bool RealtimeTranscript::showsList() const { return m_stack->currentWidget() == m_listHolder; }

// The bar widget exists for short lists too, switched off, so its presence alone says nothing.
bool RealtimeTranscript::hasScrollBar() const { return m_bar && m_bar->isBarEnabled(); }

// Updates the model first, since the highlight, the bar and the page shown are all worked out from
// its new rows. An empty list switches to the empty page and skips the layout work.
void RealtimeTranscript::setTranscripts(const QList<AudioTranscript>& transcripts)
{
    // Has to be read before the model takes the new rows; it tells a first fill from an update.
    const bool wasEmpty = m_model->rowCount() == 0;
    const bool changed = m_model->setTranscripts(transcripts);
    refreshActive();
    updateScrollBar();
    if (transcripts.isEmpty()) {
        rebuildEmpty();
        m_stack->setCurrentWidget(m_emptyHolder);
        return;
    }
    m_stack->setCurrentWidget(m_listHolder);
    // A changed row may take another height.
    if (changed || !m_options.scrollable)
        relayoutRows();
    // The insertion handler scrolled before `relayoutRows` refreshed the heights, so a first fill
    // goes to the bottom again with the new range.
    if (wasEmpty && m_options.reverse && m_options.scrollable)
        m_list->scrollToBottom();
    if (changed)
        scheduleMeasure();
}

// `measureVisible` gives up while the list is hidden, so being shown has to ask again. The outer
// view is looked up here too, as the widget may have been given another parent since.
void RealtimeTranscript::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchOuterScroll();
    scheduleMeasure();
}

// In Fixed resize mode the list does not lay itself out on a resize, so a growing list gets that
// here, for a new width only. A new height comes from `fitToRows` itself and would start another
// round. The event is passed on, not consumed.
bool RealtimeTranscript::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (!m_options.scrollable && resize->size().width() != resize->oldSize().width())
            static_cast<TranscriptListView*>(m_list)->scheduleDelayedItemsLayout();
        scheduleMeasure();
    }
    return QWidget::eventFilter(watched, event);
}

// Follows the nearest scroll area above this widget, because its scrolling brings rows of a
// growing list on screen while the list's own bar stays still.
void RealtimeTranscript::watchOuterScroll()
{
    if (m_options.scrollable)
        return;
    QScrollBar* outer = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor && !outer; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor))
            outer = area->verticalScrollBar();
    }
    if (outer == m_outerBar)
        return;
    // Drops the former view's signal, which would otherwise keep triggering measurements after a
    // move to another parent.
    if (m_outerBar)
        disconnect(m_outerBar, nullptr, this, nullptr);
    m_outerBar = outer;
    if (outer)
        connect(outer, &QScrollBar::valueChanged, this, [this] { scheduleMeasure(); });
}

// Many signals can ask within one event-loop pass; the flag folds them into one run.
void RealtimeTranscript::scheduleMeasure()
{
    if (m_measurePosted)
        return;
    m_measurePosted = true;
    // Posted events run before the window's paint, which Qt posts at a lower priority.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, not after: `relayoutRows` may move the bar, whose signal
            // asks for another run, and that request would be lost. It also keeps an exception
            // from leaving the flag set for good.
            m_measurePosted = false;
            // Qt does not support exceptions passing through its event loop, so they stop here.
            try {
                measureVisible();
            } catch (const std::exception& error) {
                qWarning("RealtimeTranscript: measuring rows failed: %s", error.what());
            }
        },
        Qt::QueuedConnection);
}

// Finds the row at the top of the visible area and walks down from it, so the cost depends on the
// rows on screen. With an area from 0 to 599 and rows 200 high starting at 0, the tops 0, 200 and
// 400 count and 600 does not, which gives rows 0 to 2.
std::optional<std::pair<int, int>> RealtimeTranscript::visibleRows() const
{
    const int count = m_model->rowCount();
    QWidget* viewport = m_list->viewport();
    // The visible region is clipped by the widgets around it, so a growing list inside a page
    // yields just the part the page shows.
    QRect area = viewport->visibleRegion().boundingRect();
    if (area.isEmpty()) // not on screen yet: what a screen would show of it
        area = QRect(0, 0, viewport->width(), std::min(viewport->height(), int(rowScreen().screenHeight())));
    if (count == 0 || area.isEmpty())
        return std::nullopt;
    const QModelIndex first = m_list->indexAt(QPoint(0, area.top()));
    if (!first.isValid())
        return std::nullopt;
    int last = first.row();
    while (last + 1 < count && m_list->visualRect(m_model->index(last + 1)).top() <= area.bottom())
        ++last;
    return std::pair { first.row(), last };
}

void RealtimeTranscript::measureVisible()
{
    const int count = m_model->rowCount();
    if (count == 0 || !m_list->isVisible())
        return;
    // A layout still pending would leave the width and the row positions below out of date.
    static_cast<TranscriptListView*>(m_list)->executeDelayedItemsLayout();
    const int width = m_delegate->layoutWidth();
    if (width <= 0)
        return;
    // At a new width the first rows of the shown order are measured at once: a short list is
    // exact from its first frame, and the other rows are guessed from what these took.
    if (width != m_firstRowsWidth) {
        m_firstRowsWidth = width;
        // Walks the shown order: a reversed list of 100 rows measures rows 99 down to 76. The
        // shapes are not kept, since many of these rows may be off screen.
        for (int i = 0; i < std::min(count, kFirstRows); ++i)
            m_delegate->measure(m_options.reverse ? count - 1 - i : i, width, false);
        relayoutRows(std::nullopt, true);
    }
    // Rows that come on screen at estimated heights take their exact ones; the first row on
    // screen that keeps its height stays where it is. A few passes at most: rows that shrink
    // bring more rows on screen.
    for (int pass = 0; pass < 4; ++pass) {
        const std::optional<std::pair<int, int>> rows = visibleRows();
        if (!rows)
            break;
        std::optional<int> anchor;
        bool moved = false;
        for (int row = rows->first; row <= rows->second; ++row) {
            // Compares with the height the row has in the list's layout, so a row measured earlier
            // but still laid out at its estimate counts as moved.
            const int laidOut = m_delegate->rowHeight(row, width);
            if (m_delegate->measure(row, width, true) != laidOut)
                moved = true;
            else if (!anchor)
                anchor = row;
        }
        if (!moved)
            break;
        // With no anchor found, because each row on screen changed, `relayoutRows` falls back to
        // the first visible one.
        relayoutRows(anchor, false);
    }
    if (const std::optional<std::pair<int, int>> rows = visibleRows()) {
        // Keeps one page of shaped rows on either side for short scrolls: with rows 10 to 19 on
        // screen, rows 0 to 29 stay.
        const int page = rows->second - rows->first + 1;
        m_delegate->keepLayouts(rows->first - page, rows->second + page);
    }
}

// Notes where the anchor stands, lays the rows out with fresh heights, then scrolls by the
// distance the anchor moved. A list at its bottom goes to the new bottom instead.
void RealtimeTranscript::relayoutRows(std::optional<int> anchorRow, bool reestimate)
{
    auto* list = static_cast<TranscriptListView*>(m_list);
    list->executeDelayedItemsLayout();
    QModelIndex anchor;
    if (anchorRow && *anchorRow >= 0 && *anchorRow < m_model->rowCount())
        anchor = m_model->index(*anchorRow);
    else if (const std::optional<std::pair<int, int>> rows = visibleRows())
        anchor = m_model->index(rows->first);
    const int anchorTop = anchor.isValid() ? m_list->visualRect(anchor).top() : 0;
    // The bar that scrolls the rows: the list's own, or the page's around a list that grows.
    QScrollBar* bar = m_options.scrollable ? m_list->verticalScrollBar() : m_outerBar.data();
    // Read before the layout, which changes the maximum. A bar with maximum 0 has nothing to
    // scroll and would otherwise pass for being at the bottom.
    const bool atBottom = m_followBottom || (bar && bar->maximum() > 0 && bar->value() >= bar->maximum());
    if (m_delegate->layoutWidth() > 0)
        m_delegate->refreshHeights(m_delegate->layoutWidth(), reestimate);
    if (m_options.scrollable)
        list->doItemsLayout();
    else
        fitToRows();
    if (!bar)
        return;
    // Rows above the anchor that changed height would move it on screen: scroll by as much.
    const int moved = anchor.isValid() ? m_list->visualRect(anchor).top() - anchorTop : 0;
    if (!atBottom && moved == 0)
        return;
    // The page takes the list's new height before its bar can follow.
    if (!m_options.scrollable)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // If rows above grew by 30, the anchor went from 100 to 130; scrolling from 500 to 530 puts it
    // back at 100.
    bar->setValue(atBottom ? bar->maximum() : bar->value() + moved);
}

// The positions are stored in the options, so a later `setTranscripts` highlights the new rows
// from them as well.
void RealtimeTranscript::setPositions(std::optional<qint64> ts, bool isPlaying, std::optional<qint64> highlineStart)
{
    m_options.ts = ts;
    m_options.isPlaying = isPlaying;
    m_options.highlineStart = highlineStart;
    refreshActive();
}

void RealtimeTranscript::refreshActive()
{
    m_model->setActive(TranscriptRows::activeRows(
        m_model->transcripts(), m_options.reverse, m_options.ts, m_options.isPlaying, m_options.highlineStart));
}

// Builds the bar around the list, and builds it again when the row count crosses the limit: 20
// rows have none, 21 do. The first call builds it even when no bar is wanted, as this is what puts
// the list into the holder.
void RealtimeTranscript::updateScrollBar()
{
    // A list that never scrolls has no bar of its own, however long it is.
    const bool wanted = m_options.scrollable && m_model->rowCount() > kScrollBarAbove;
    if (m_bar && m_bar->isBarEnabled() == wanted)
        return;
    auto* holderLayout = m_listHolder->layout();
    if (m_bar) {
        // Deleting a widget deletes its children, so the list is taken out before the old bar
        // goes.
        m_list->setParent(nullptr);
        delete m_bar;
    }
    m_bar = new WScrollBar2(m_list, wanted);
    if (!wanted)
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = static_cast<QVBoxLayout*>(holderLayout);
    // The prefix goes in once; on a rebuild it already sits in the holder and keeps its place.
    if (m_options.prefix && m_options.prefix->parentWidget() != m_listHolder)
        column->insertWidget(0, m_options.prefix);
    // The newest row sits at the bottom edge of a reversed list, so the prefix goes below it; the
    // list's place is found, never assumed (an index past the end corrupts the layout).
    const int barAt = m_options.prefix && !m_options.reverse ? column->indexOf(m_options.prefix) + 1 : 0;
    // Stretch 1 lets a scrolling list fill the holder, while 0 leaves the spare height to the
    // stretch added in the constructor. Inserting at 0 in a reversed list pushes the prefix below
    // the bar.
    column->insertWidget(barAt, m_bar, m_options.scrollable ? 1 : 0);
}

void RealtimeTranscript::fitToRows()
{
    if (m_options.scrollable)
        return;
    auto* list = static_cast<TranscriptListView*>(m_list);
    list->doItemsLayout();
    const QMargins margins = list->viewportMargins();
    // Rows of 800 with margins of 10 and 20 give a height of 830. The list has no frame, so no
    // frame width is added.
    list->setFixedHeight(list->contentsSize().height() + margins.top() + margins.bottom());
}


QStringList RealtimeTranscript::emptyTexts() const
{
    QStringList texts;
    for (const WText* text : m_emptyHolder->findChildren<WText*>())
        texts.append(text->text());
    return texts;
}

// Builds the empty page anew on each empty `setTranscripts`. The caller's own widget, if given,
// replaces the standard texts and is kept through the clearing.
void RealtimeTranscript::rebuildEmpty()
{
    QLayout* layout = m_emptyHolder->layout();
    WLayoutItems::clear(layout, { .keep = m_options.empty });
    // The old button goes with the cleared content; the pointer is set again only in the loading
    // state.
    m_refresh = nullptr;
    if (m_options.containerHeight)
        m_emptyHolder->setFixedHeight(int(*m_options.containerHeight));
    layout->setContentsMargins(m_options.padding.toMargins());
    if (m_options.empty) {
        layout->addWidget(m_options.empty);
        return;
    }
    const WColorTheme& colors = myColorTheme();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    const int side = int(rowScreen().w(24));
    column->setContentsMargins(side, 0, side, 0);
    // Stretches rather than a centred alignment: wrapped texts keep their height for the width.
    column->addStretch(1);
    const std::optional<RealtimeTranscriptJob>& job = m_options.source;
    if (job && job->stat == WStat::loading) {
        column->addWidget(new WLoading(8), 0, Qt::AlignHCenter);
        WTextStyle title = myTextTheme().mainbodyMedium;
        title.color = colors.text;
        column->addWidget(
            new WText(wTr(Msg::detailsSourceTranscribing), { .style = title, .textAlign = WTextAlign::center }));
        WTextStyle small = myTextTheme().footnote;
        small.color = colors.text.withOpacity(0.6);
        column->addWidget(new WText(wTr(Msg::widgetsRealtimeTranscriptPleaseRefreshOrComeBack),
            { .style = small, .textAlign = WTextAlign::center }));
        column->addSpacing(int(rowScreen().h(16)));
        WTextStyle label = myTextTheme().buttonMedium;
        auto* button = new TButton({ .child = new WText(wTr(Msg::commonRefresh), { .style = label }), .onTap = [this] {
                                        if (m_options.onRefreshTranscribe)
                                            m_options.onRefreshTranscribe();
                                    } });
        m_refresh = button;
        column->addWidget(button, 0, Qt::AlignHCenter);
    } else if (job && job->stat == WStat::error) {
        WTextStyle style = myTextTheme().mainbodyMedium;
        style.color = WColor(0xFFFF3B30);
        // The general message stands in only for an absent error; an empty one is shown as it is.
        const QString error = job->errorMessage.value_or(wTr(Msg::messageTmpError));
        column->addWidget(new WText(wTr(Msg::detailsSourceTranscribeError, { { QStringLiteral("error"), error } }),
            { .style = style, .textAlign = WTextAlign::center }));
    } else {
        WTextStyle style = myTextTheme().mainbodyMedium;
        style.color = colors.text.withOpacity(0.6);
        column->addWidget(
            new WText(wTr(Msg::detailsSourceNoTranscriptYet), { .style = style, .textAlign = WTextAlign::center }));
    }
    column->addStretch(1);
    layout->addWidget(box);
}

// Estimates the target from an average row height, so the landing place is approximate. With 100
// rows and a maximum of 9000 a row counts as 90; index 20 then lies at 1800, less the scaled 80
// that leaves room above it.
void RealtimeTranscript::initialJump()
{
    const std::optional<int> index = TranscriptRows::getHighlineIndex(m_model->transcripts(), m_options.highlineStart);
    if (!index)
        return;
    const int count = m_model->rowCount();
    m_list->doItemsLayout();
    QScrollBar* bar = m_list->verticalScrollBar();
    const double rowHeight = count == 0 ? 0 : double(bar->maximum()) / count;
    const int position = m_options.reverse ? count - *index - 1 : *index;
    const double target = position * rowHeight - rowScreen().h(80);
    // A highlight this near the start of the shown order needs no jump, and `m_jumpedTo` stays -1.
    // A growing list ends here too: its own bar has no range, so the target is not positive.
    if (target < 0.3 * rowScreen().screenHeight())
        return;
    // Reversed lists count their offset from the bottom edge.
    m_jumpedTo = int(m_options.reverse ? bar->maximum() - target : target);
    bar->setValue(m_jumpedTo);
}

// Uses the row's shaped geometry to tell the speaker chip from the rest of the row.
void RealtimeTranscript::handleClick(const QModelIndex& index, const QPoint& at)
{
    const AudioTranscript& segment = m_model->at(index.row());
    const AudioTranscriptSentenceDelegate::Geometry& g
        = m_delegate->rowLayout(index.row(), m_list->visualRect(index).width()).geometry;
    const int count = m_model->rowCount();
    // Callers get the position in shown order: of 10 rows in a reversed list, row 9 is reported as
    // 0.
    const int shown = m_options.reverse ? count - 1 - index.row() : index.row();
    if (!g.chip.isEmpty() && at.y() < g.timeline.bottom() && at.x() < g.timeline.left()) {
        if (m_options.onTapSpeaker)
            m_options.onTapSpeaker(segment, shown);
        // A tap on the chip ends here even without a speaker callback, so it is not taken for a
        // tap on the text.
        return;
    }
    if (m_options.onTap)
        m_options.onTap(segment);
}
