/*
 * Shows the notebooks that have a creation time and a snippet as cards under day headings, newest
 * day first, with a chat bar over the bottom edge. The groups are taken from the notebook store
 * once, when the page is built, and later rebuilds reuse them. Building goes from groups to one
 * grid per day to one card per notebook, all inside a single scroll area. A change of look throws
 * the views away and builds them again from the same groups, while a resize only adjusts the
 * column counts of the grids. Taps start coroutines that open the notebook or the assistant sheet
 * without blocking the page.
 */
#include "notebooks/timeline/timeline_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_look_changes.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/store/notebook_display_title.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/actions/action_group.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/page_layout.h"
#include "shell/services/chat_services.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Layout margins and spacings take whole pixels, so scaled values are rounded to the nearest,
// halves away from zero: 12.5 becomes 13, where a plain cast would give 12.
int timelinePx(double value)
{
    return int(std::lround(value));
}

// The panel under the chat bar: rounded top corners only, over the bottom of the page.
class TimelineFooter : public QWidget {
public:
    explicit TimelineFooter(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("timelineFooter"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(timelinePx(16_w), timelinePx(12_h), timelinePx(16_w), timelinePx(20_h));
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Read at each paint instead of being kept, so a repaint uses the colours in force at that
        // moment.
        const TimelinePage::Look look = TimelinePage::look();
        const double r = look.footerRadius;
        QPainterPath path;
        const QRectF box(rect());
        path.moveTo(box.left(), box.bottom() + 1);
        path.lineTo(box.left(), box.top() + r);
        // Qt counts arc angles counter-clockwise from three o'clock. Starting at 180 and sweeping
        // -90 therefore runs clockwise from the left edge up to the top, which joins the line
        // before it to the one after it.
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(box.right() + 1 - r, box.top());
        path.arcTo(QRectF(box.right() + 1 - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(box.right() + 1, box.bottom() + 1);
        path.closeSubpath();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, look.footerColor.toQColor());
    }
};

// The list under the footer: the footer lies over its bottom, so the list keeps the page's height.
class TimelineBody : public QWidget {
public:
    // `aboveFooter`: the content ends where the footer begins rather than running under it.
    TimelineBody(QWidget* list, QWidget* footer, bool aboveFooter)
        : m_list(list)
        , m_footer(footer)
        , m_aboveFooter(aboveFooter)
    {
        list->setParent(this);
        footer->setParent(this);
        // Siblings are stacked in the order they became children; raising the footer states
        // outright that it covers the list where the two overlap.
        footer->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // No layout manages the two children, since they may overlap. With a body 800 high and a
        // footer hint of 90, the footer sits at 710; the list gets all 800, or 710 when it must
        // end above the footer. The lower bound of 0 keeps the list's height from going negative
        // in a body shorter than the footer.
        const int height = m_footer->sizeHint().height();
        m_list->setGeometry(0, 0, width(), m_aboveFooter ? std::max(0, this->height() - height) : this->height());
        m_footer->setGeometry(0, this->height() - height, width(), height);
    }

private:
    QWidget* m_list;
    QWidget* m_footer;
    bool m_aboveFooter;
};

// The local day a notebook was created, in the interface language's date format.
QString timelineDayLabel(const NotebookModel& notebook)
{
    QString locale = WLocaleUtils::instance().languageTag();
    locale.replace(QLatin1Char('-'), QLatin1Char('_'));
    return WDayUtils::yMd(notebook.created_time->toQDateTime().toLocalTime(), locale);
}

} // namespace

// Filters, sorts, then cuts the sorted run into days. Notebooks created on 3 May at 9:00, 2 May at
// 12:00 and 3 May at 18:00 give two groups: 3 May with 18:00 before 9:00, then 2 May. A group is
// created together with its first notebook and so is never empty, which applyLook relies on when
// it renames the days.
QList<TimelinePage::Group> TimelinePage::buildGroups(const QList<NotebookModel>& notebooks)
{
    QList<NotebookModel> kept;
    for (const NotebookModel& notebook : notebooks)
        if (notebook.created_time && notebook.snippet && !notebook.snippet->trimmed().isEmpty())
            kept.append(notebook);
    // The filter above has to come first, because the comparison reads both creation times
    // unchecked. The order of notebooks created in the same millisecond is unspecified.
    std::sort(kept.begin(), kept.end(), [](const NotebookModel& a, const NotebookModel& b) {
        return a.created_time->millisecondsSinceEpoch() > b.created_time->millisecondsSinceEpoch();
    });
    QList<Group> groups;
    for (const NotebookModel& notebook : kept) {
        const QString label = timelineDayLabel(notebook);
        // Comparing with the last group is enough, since sorting has put the notebooks of one day
        // next to each other.
        if (!groups.isEmpty() && groups.last().label == label)
            groups.last().notebooks.append(notebook);
        else
            groups.append({ label, { notebook } });
    }
    return groups;
}

TimelinePage::Look TimelinePage::look()
{
    const WColorTheme& c = myColorTheme();
    return { .groupSpacing = 24_h,
        .bottomSpace = 110_h,
        .labelGap = 8_h,
        .gridSpacing = 8_w,
        .cardRadius = 12_r,
        .cardColor = c.neutral9,
        .footerColor = theming(c.neutral6, c.sheet),
        .footerRadius = 20_r,
        .labelOpacity = 0.4,
        .snippetOpacity = 0.6 };
}

TimelinePage::TimelinePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TimelinePage"));
    if (NotebookProvider* store = NotebookProvider::find())
        m_groups = buildGroups(store->list());

    // The layout has to exist before buildView, which adds the page's content through layout().
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    buildView();
    wFollowLookChanges(this, &TimelinePage::applyLook);
}

void TimelinePage::buildView()
{
    // The callbacks are kept by the chat bar, so they hold a guarded pointer and do nothing once
    // the page is gone.
    QPointer<TimelinePage> self(this);
    m_chat = new DummyChat({ .onTap =
                                 [self] {
                                     if (self)
                                         spawn(self->openAssistant(false), QStringLiteral("timeline.assistant"));
                                 },
        .onTapMic =
            [self] {
                if (self)
                    spawn(self->openAssistant(true), QStringLiteral("timeline.assistant"));
            },
        .hint = wTr(Msg::sheetRagAskAnythingAboutYourNotebooks) });
    m_chat->setObjectName(QStringLiteral("chatBar"));
    // Made before the body: buildBody hands m_footer to the TimelineBody it creates.
    m_footer = new TimelineFooter(m_chat);

    m_layout = new PageLayout({ .titleKey = Msg::pageTimelineTimeline, .body = buildBody() });
    layout()->addWidget(m_layout);
}

void TimelinePage::applyLook()
{
    // The views resolved their looks and texts when built: they are built again, the list where
    // the user left it.
    const int scrolled = m_list ? m_list->verticalScrollBar()->value() : 0;
    // The same days, named in the language now in force.
    for (Group& group : m_groups)
        group.label = timelineDayLabel(group.notebooks.first());
    // These pointers refer to views about to be taken down, and resizeEvent walks m_grids, so they
    // are dropped first. m_list stays null after the rebuild if there are no groups, which is how
    // the check below knows there is no position to restore.
    m_grids.clear();
    m_list = nullptr;
    WLayoutItems::clear(layout(), { .hide = true, .unparent = true });
    buildView();
    if (!m_list)
        return;
    const QPointer<QScrollArea> list = m_list;
    // A scroll bar clamps its value to its range, and the new list has no full range until it has
    // been laid out, so the position is set on a later event-loop turn. The guarded pointer covers
    // a list replaced before then by another look change.
    WUiClock::instance().singleShot(0, this, [list, scrolled] {
        if (list)
            list->verticalScrollBar()->setValue(scrolled);
    });
}

QWidget* TimelinePage::buildBody()
{
    const Look l = look();
    if (m_groups.isEmpty()) {
        // Not in a scroll area: the empty view fades into the page's own colour.
        auto* empty = new Empty(wTr(Msg::pageTimelineEmptyText));
        empty->setObjectName(QStringLiteral("empty"));
        return new TimelineBody(empty, m_footer, true);
    }
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    // The list runs under the footer, so the large bottom margin lets the last cards be scrolled
    // up clear of it.
    layout->setContentsMargins(timelinePx(16_w), timelinePx(8_h), timelinePx(16_w), timelinePx(l.bottomSpace));
    layout->setSpacing(0);
    WTextStyle labelStyle = myTextTheme().mainbodySmall;
    labelStyle.color = myColorTheme().text.withOpacity(l.labelOpacity);
    for (int i = 0; i < m_groups.size(); ++i) {
        // The gap goes between days only: three groups get two gaps.
        if (i > 0)
            layout->addSpacing(timelinePx(l.groupSpacing));
        auto* label = new WText(m_groups[i].label, { .style = labelStyle });
        label->setObjectName(QStringLiteral("dayLabel"));
        layout->addWidget(label);
        layout->addSpacing(timelinePx(l.labelGap));
        QPointer<TimelinePage> self(this);
        // The grids are asked not to scroll and to wrap their cards, leaving the outer scroll area
        // to move all the days together. The column count chosen here is brought up to date by
        // resizeEvent.
        auto* grid = WMasonryGridView::build<NotebookModel>(
            MacDesktopContent::notesCrossAxisCount(this),
            [self](const NotebookModel& notebook, int, const QList<NotebookModel>&) -> QWidget* {
                // The builder has to return a widget, so a blank one stands in when the page no
                // longer exists.
                return self ? self->buildCard(notebook) : new QWidget;
            },
            m_groups[i].notebooks,
            { .crossAxisSpacing = l.gridSpacing,
                .mainAxisSpacing = l.gridSpacing,
                .neverScrollable = true,
                .shrinkWrap = true });
        grid->setObjectName(QStringLiteral("dayGrid"));
        // The grid's content fills its background once set in the grid; the page shows through.
        grid->content()->setAutoFillBackground(false);
        m_grids.append(grid);
        layout->addWidget(grid);
    }
    layout->addStretch(1);

    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("timelineList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the viewport's width, so the day grids widen and narrow with the
    // page.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidget(column);
    // The page paints the background; setWidget turns the content's own on.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    WScrollBar2::styleBar(m_list);
    return new TimelineBody(m_list, m_footer, false);
}

QWidget* TimelinePage::buildCard(const NotebookModel& notebook)
{
    const Look l = look();
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(timelinePx(8_h));
    auto* title
        = new WText(NotebookTitles::getDisplayTitle(notebook, false), { .style = myTextTheme().titleLargeMedium() });
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    WTextStyle snippetStyle = myTextTheme().mainbodyMedium;
    snippetStyle.color = myColorTheme().text.withOpacity(l.snippetOpacity);
    auto* snippet = new WText(notebook.snippet.value_or(QString()), { .style = snippetStyle });
    snippet->setObjectName(QStringLiteral("snippet"));
    layout->addWidget(snippet);

    QPointer<TimelinePage> self(this);
    // The tap handler keeps its own copy of the notebook, so it does not depend on the group list
    // the card was built from.
    auto* card = new WContainer({ .child = column,
        .onTap =
            [self, notebook] {
                if (self)
                    spawn(self->handleTapCard(notebook), QStringLiteral("timeline.open"));
            },
        .radius = l.cardRadius,
        .color = l.cardColor,
        .boxShadow = myShadow().card(),
        .padding = QMarginsF(16_w, 16_h, 16_w, 16_h) });
    card->setObjectName(QStringLiteral("timelineCard"));
    card->setProperty("notebookId", notebook.id ? QVariant(*notebook.id) : QVariant());
    return card;
}

// The notebook is taken by value because the coroutine is spawned and can outlast the tap
// handler's copy.
QCoro::Task<void> TimelinePage::handleTapCard(NotebookModel notebook)
{
    QPointer<TimelinePage> self(this);
    // Formed before the notebook is moved into the opening call below. An id of 42 is sent as
    // "42", a missing one as empty text.
    const QString id = notebook.id ? QString::number(*notebook.id) : QString();
    // Tracking is spawned rather than awaited, so opening the notebook does not wait for the
    // request.
    spawn(ZubTrackApis::instance().create(
              nlohmann::ordered_json { { "type", "timeline_detail" }, { "payload", id.toStdString() } }),
        QStringLiteral("timeline.track"));
    QCoro::Task<void> opening = NotebookUtils::handleTapNotebook(this, std::move(notebook), false);
    co_await opening;
}

QCoro::Task<void> TimelinePage::openAssistant(bool stt)
{
    // Both taps on the chat bar end here: the bar itself passes false, the microphone true, which
    // starts the sheet with dictation. The sheet's result is not used.
    QWidget* page = Services::get<ChatServices>().buildRagPage({ .startWithDictation = stt, .embedded = false }, nullptr);
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(this, page);
    co_await shown;
}

void TimelinePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = MacDesktopContent::notesCrossAxisCount(this);
    // Only a changed count is passed on, so dragging the window edge within one column count
    // leaves the grids' setting alone. With the empty view there are no grids and the loop does
    // nothing.
    for (WMasonryGridView* grid : m_grids)
        if (grid->crossAxisCount() != columns)
            grid->setCrossAxisCount(columns);
}
