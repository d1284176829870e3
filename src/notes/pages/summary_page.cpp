/*
 * Shows one note and follows it while its text is generated, regenerated or translated. Two
 * sources feed the page: the SummaryGeneration with the current item and any running stream, and
 * the NoteProvider, whose stored copy takes over once no stream runs. Both signal changes into one
 * short timer, after which refresh() picks the pending, error or text view and rebuilds the parts
 * whose remembered state differs. Regenerating and translating hand the generation a stripped copy
 * of the note before they submit a request; a chat note with citations awaits one complete answer
 * instead and writes it to the store.
 */
#include "notes/pages/summary_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/ws/ws_chat_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_look_changes.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_mixin.h"
#include "notes/generation/summary_generation.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "shell/layout/page_layout.h"
#include "shell/services/chat_services.h"
#include "shell/services/export_services.h"
#include "shell/services/source_services.h"
#include "shell/utils/page_sheets.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace NME = NoteModelExtension;
namespace SME = NoteSourceModelExtension;

namespace {

using SummaryJson = nlohmann::ordered_json;

// Texts longer than this many QString units get a visible scroll bar; one of exactly 3000 does
// not.
constexpr int kSummaryScrollBarChars = 3000;
// Roughly one frame at 60 Hz, the span within which several changes are merged into one refresh.
constexpr int kSummaryFrameMs = 16;

// A box that runs `onTap` when clicked.
class SummaryTapBox : public QWidget {
public:
    // With `rounded` the box paints the Stop background; without it nothing is painted and the box
    // merely makes its content clickable, as the citation rows need.
    explicit SummaryTapBox(std::function<void()> onTap, bool rounded = false)
        : m_rounded(rounded)
    {
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("SummaryPage"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_rounded)
            return;
        // The Stop control: a small rounded box on a translucent background.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the 1 px outline on pixel centres, so that the stroke stays
        // whole inside the widget instead of being cut at its edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8_r, 8_r);
        painter.fillPath(path, myColorTheme().neutral1.withOpacity(0.08).toQColor());
        // The veil goes over the tint, so the order counts: at 0.85 it lets 0.15 of what lies
        // below through, which leaves about 0.012 of the 0.08 tint and a faint trace of the note
        // text.
        QColor veil = myColorTheme().background.toQColor();
        veil.setAlphaF(0.85);
        painter.fillPath(path, veil);
        painter.setPen(QPen(myColorTheme().divider.toQColor(), 1));
        painter.drawPath(path);
    }

private:
    bool m_rounded;
};

// The round badge with a citation's 1-based number.
class SummaryCitationBadge : public QWidget {
public:
    explicit SummaryCitationBadge(int number)
        : m_number(number)
    {
        setFixedSize(int(18_w), int(18_w));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(myColorTheme().neutral1.withOpacity(0.1).toQColor());
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(myColorTheme().text.toQColor());
        QFont font = myTextTheme().caption.toFont();
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
};

// A holder keeps its place in the surrounding layout while its content is swapped, so a rebuilt
// part does not have to be inserted at the right position again.
QWidget* summaryHolder()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

// Empty when no notebook is current or the notebook yields no source; callers then send null ids
// or an empty source list.
std::optional<SourceModel> summaryFirstSource()
{
    const SourceServices& sources = Services::get<SourceServices>();
    const std::optional<NotebookModel> notebook = sources.currentNotebook();
    if (!notebook)
        return std::nullopt;
    return sources.getSourceByNotebook(*notebook);
}

// A missing id stays in the request as an explicit null, so the key is present either way.
SummaryJson summaryIdOrNull(const std::optional<qint64>& id)
{
    return id ? SummaryJson(*id) : SummaryJson(nullptr);
}

// A copy of the note read back from its server form, without the streamed text and the answer.
NoteModel summaryFreshCopy(NoteModel note)
{
    // The key is carried over by hand, so the copy has it whatever the server form contains; later
    // store lookups start from this copy.
    NoteModel copy = NoteModel::fromJson(NME::toRequest(note));
    copy.key = note.key;
    copy.ws_output.reset();
    // The output is changed in a local object, so nothing reaches the note until setLazyData()
    // writes it back.
    Output output = NME::lazyData(copy);
    output.answer.reset();
    NME::setLazyData(copy, output);
    return copy;
}

// The call is spawned and not awaited: the action that reports itself goes on without waiting for
// the network.
void summaryTrack(const QString& type, SummaryJson payload)
{
    spawn(CommonApis::track({ { "page", "details" }, { "type", type.toStdString() }, { "payload", std::move(payload) } }),
        QStringLiteral("SummaryPage.track"));
}

MarkdownViewParams summaryMarkdownParams(bool accentLinks, SummaryPage::LinkHandler onTapLink)
{
    const WColor accent = myColorTheme().primary;
    const WTextStyle base = myTextTheme().mainbodyMedium.copyWith({ .height = 1.3, .letterSpacing = -0.41 });
    const WTextStyle large = base.copyWith({ .fontSize = 17_sp, .fontWeight = 600 });
    const WTextStyle small = base.copyWith({ .fontSize = 15_sp, .fontWeight = 600 });
    MarkdownViewParams params;
    params.style = base;
    params.headingStyles = { large.copyWith({ .color = accent }), large.copyWith({ .color = accent }), large, large,
        small, small };
    params.highlineColor = accent;
    // Left unset, the link colour stays at the default of the view parameters.
    if (accentLinks)
        params.linkColor = accent;
    params.onTapLink = std::move(onTapLink);
    params.selectable = true;
    return params;
}

} // namespace

SummaryPage::SummaryPage(NoteModel note, const nlohmann::ordered_json* request, LinkHandler onTapLink, QWidget* parent)
    : QWidget(parent)
    , m_onTapLink(std::move(onTapLink))
{
    m_generation = new SummaryGeneration(note, this);
    // The mixin is created before the page layout, and a change of look replaces that layout
    // later, so the callback reads m_layout when it runs instead of capturing it.
    m_mixin = new NoteMixin(this, [this] {
        if (m_layout)
            m_layout->runBackAction();
    });
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kSummaryFrameMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &SummaryPage::refresh);
    // Connecting before buildView() is fine because a change merely starts the timer, and
    // refresh() then runs from the event loop, when the views exist.
    connect(m_generation, &SummaryGeneration::changed, this, &SummaryPage::scheduleRefresh);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    buildView(note);
    wFollowLookChanges(this, &SummaryPage::applyLook);

    if (NoteProvider* provider = NoteProvider::find())
        connect(provider, &NoteProvider::changed, this, &SummaryPage::scheduleRefresh);
    // The request goes out after the signals are connected and the views are built, so changes
    // raised by submit() reach the page. The direct refresh() below then shows the resulting state
    // without waiting for the timer. Without a request the page simply shows the given note.
    if (request)
        m_generation->submit(*request);
    refresh();
}

// Builds the widget tree from scratch, for the constructor and again for each change of look. It
// sets up the structure; the text, citations, menu and action row are filled in by refresh(),
// which has to follow. The scroll view is not made here either: rebuildScroll() creates it when
// text is first shown.
void SummaryPage::buildView(const NoteModel& note)
{
    // Pending view: a turning icon over "creating…" at half opacity.
    m_pending = new QWidget;
    auto* pendingLayout = new QVBoxLayout(m_pending);
    pendingLayout->addStretch();
    auto* spinner = new RotationIcon;
    pendingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    pendingLayout->addWidget(
        new WText(wTr(Msg::commonCreatingDots),
            { .style = myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text.withOpacity(0.5) }) }),
        0, Qt::AlignHCenter);
    pendingLayout->addStretch();

    m_error = new QWidget;
    auto* errorLayout = new QVBoxLayout(m_error);
    errorLayout->setContentsMargins(int(16_w), int(16_h), int(16_w), int(16_h));
    auto* errorText = new WText(QString(),
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = WColor(WColors::systemRed) }),
            .textAlign = WTextAlign::center });
    m_errorText = errorText;
    errorLayout->addStretch();
    errorLayout->addWidget(errorText);
    errorLayout->addStretch();

    // The note text and its citations, in a fading scroll view.
    std::optional<SourceModel> first = summaryFirstSource();
    // The colour of links is settled here, once per build, from the notebook's source: a YouTube
    // or audio source gives accented links, another kind or no source at all the default ones.
    const bool accentLinks = first && (SME::isYoutube(*first) || SME::isAudio(*first));
    QPointer<SummaryPage> self(this);
    m_column = new QWidget;
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, int(8_h), 0, int(24_h));
    columnLayout->setSpacing(int(16_h));
    // The view gets a wrapper around the page's link handler, which checks both the page and the
    // handler, as either may be missing when a link is tapped.
    m_markdown = Services::get<ExportServices>().buildMarkdownView(
        summaryMarkdownParams(accentLinks,
            [self](const QString& link) {
                if (self && self->m_onTapLink)
                    self->m_onTapLink(link);
            }),
        nullptr);
    columnLayout->addWidget(m_markdown);
    m_citations = summaryHolder();
    columnLayout->addWidget(m_citations);
    m_textHolder = summaryHolder();

    auto* content = new QWidget;
    // The three pages of the stack are the three states that contentState() reports, so a further
    // page would need a name there too.
    m_stack = new QStackedLayout(content);
    m_stack->addWidget(m_pending);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_textHolder);

    m_body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(content, 1);
    m_actions = summaryHolder();
    bodyLayout->addWidget(m_actions);

    // Stop: a close icon and "stop" at 80 % opacity, over the bottom edge of the body.
    m_stop = new SummaryTapBox(
        [self] {
            if (self)
                self->m_generation->stopByUser();
        },
        true);
    m_stop->setObjectName(QStringLiteral("stop"));
    auto* stopLayout = new QHBoxLayout(m_stop);
    stopLayout->setContentsMargins(int(12_w), int(6_h), int(12_w), int(6_h));
    stopLayout->setSpacing(int(4_w));
    const WColor stopColor = myColorTheme().text.withOpacity(0.8);
    stopLayout->addWidget(new WIcon(QStringLiteral("xmark"), 14_sp, stopColor));
    stopLayout->addWidget(
        new WText(wTr(Msg::commonStop), { .style = myTextTheme().footnote.copyWith({ .color = stopColor }) }));
    // Stop is a child of the body but belongs to no layout, which lets it float over the text. Its
    // geometry therefore has to come from placeStop(), and it stays hidden until refresh() finds a
    // stream that may be stopped.
    m_stop->setParent(m_body);
    m_stop->hide();

    m_tailing = summaryHolder();
    m_layout = new PageLayout({
        .title = NME::detailsDisplayTitle(note),
        .suffix = m_tailing,
        .body = m_body,
        .alignBodyWithTitle = true,
    });
    QWidget::layout()->addWidget(m_layout);
}

void SummaryPage::applyLook()
{
    // The views resolved their looks and texts when built: they are built again around the
    // generation, which keeps the note and a stream under way, the text where the user left it.
    QAbstractScrollArea* area = m_scroll && m_scroll->fading() ? m_scroll->fading()->child() : nullptr;
    // The position must be read before the old views are cleared. With no text shown yet there is
    // no scroll view, and 0 is kept.
    const int scrolled = area ? area->verticalScrollBar()->value() : 0;
    WLayoutItems::clear(QWidget::layout(), { .hide = true, .unparent = true });
    // The new holders are empty, so the remembered state must match nothing that refresh() can
    // compute. The menu key is never empty there, and -1 differs from every list size, including
    // the 0 of a note without citations.
    m_scroll = nullptr;
    m_tailingKey.clear();
    m_citationCount = -1;
    buildView(displayedNote());
    refresh();
    // The new scroll bar has no proper range until the layout has run, and a value set now would
    // be clamped to the range it has. The restore therefore waits for the event loop, and the
    // guarded pointer covers a scroll view replaced or destroyed in between.
    const QPointer<WFadingScrollView> scroll = m_scroll;
    WUiClock::instance().singleShot(0, this, [scroll, scrolled] {
        if (QAbstractScrollArea* again = scroll && scroll->fading() ? scroll->fading()->child() : nullptr)
            again->verticalScrollBar()->setValue(scrolled);
    });
}

SummaryPage::~SummaryPage()
{
    // A running generation finishes and saves without the page.
    disconnect(m_generation, nullptr, this, nullptr);
    // Comes after the disconnect, so that a change signalled during the release cannot call back
    // into a page that is being destroyed.
    m_generation->release();
}

// Decides which copy of the note counts. During a stream, or for a note without an id, it is the
// generation's item, since the store cannot have the newest text. Otherwise the stored copy wins,
// which brings in changes made elsewhere; if the provider or the entry is missing, the
// generation's item serves again.
NoteModel SummaryPage::displayedNote() const
{
    const NoteModel& current = m_generation->currentItem();
    if (m_generation->isStreaming() || !current.id)
        return current;
    if (NoteProvider* provider = NoteProvider::find()) {
        if (std::optional<NoteModel> stored = provider->getItemByKey(NoteProvider::storeKey(current)))
            return *stored;
    }
    return current;
}

// Reads the state off the stack, so it tells what the last refresh() showed and not what a
// scheduled one is going to show.
QString SummaryPage::contentState() const
{
    if (m_stack->currentWidget() == m_pending)
        return QStringLiteral("loading");
    if (m_stack->currentWidget() == m_error)
        return QStringLiteral("error");
    return QStringLiteral("text");
}

// A running timer is left alone. Restarting it for each piece would put the refresh off for as
// long as pieces arrive less than 16 ms apart.
void SummaryPage::scheduleRefresh()
{
    // However many pieces arrive, the page catches up once per frame.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void SummaryPage::refresh()
{
    // A direct call covers whatever was scheduled, so the waiting refresh is dropped.
    m_refreshTimer->stop();
    NoteModel shown = displayedNote();
    // The status counts only while the ws flag is set: a note with status "error" but no flag is
    // shown as ordinary text. The flag is also set for a failed stream, so `streaming` here means
    // more than text arriving.
    const bool streaming = shown.ws.value_or(false);
    const QString status = shown.ws_status.value_or(QString());
    const bool loading = streaming && status == QLatin1String("loading");
    const bool error = streaming && status == QLatin1String("error");
    const bool creating = streaming && status == QLatin1String("creating");

    if (loading) {
        m_stack->setCurrentWidget(m_pending);
    } else if (error) {
        static_cast<WText*>(m_errorText)->setText(shown.error_message.value_or(wTr(Msg::messageTmpError)));
        m_stack->setCurrentWidget(m_error);
    } else {
        const QString text = NME::lazyContent(shown);
        const bool bar = text.size() > kSummaryScrollBarChars;
        // The first text, a switch into or out of "creating" and the crossing of the length limit
        // each need another scroll view. A text that grows from 3000 to 3001 units while it
        // streams is moved into a new one once, and later pieces leave that one in place.
        if (!m_scroll || creating != m_scrollCreating || bar != m_scrollBar)
            rebuildScroll(creating, bar);
        // The bar at the end acts as a cursor while text arrives. It is added after the length was
        // measured and goes to the view alone, so it never becomes part of the note.
        Services::get<ExportServices>().setMarkdownText(m_markdown, creating ? text + QLatin1Char('|') : text);
        // Citations are held back while the text is being created and appear with the finished
        // note.
        const QList<Citation> citations = creating ? QList<Citation>() : NME::citations(shown);
        if (citations.size() != m_citationCount)
            rebuildCitations(citations);
        m_stack->setCurrentWidget(m_textHolder);
    }

    // The overflow menu gives way to an empty space while streaming; the action row shows only
    // for a finished note.
    const QString tailingKey = streaming ? QStringLiteral("streaming")
                                         : QStringLiteral("s%1").arg(shown.stat.value_or(0));
    // Comparing keys keeps the menu and the action row from being torn down with every piece of
    // text. The key is "streaming" for the whole run and then depends on stat: "s1" for 1, "s0"
    // for 0 or a missing value.
    if (tailingKey != m_tailingKey) {
        m_tailingKey = tailingKey;
        if (streaming) {
            // The blank widget takes up the default slot width, so the title does not gain room
            // when the menu goes away.
            auto* space = new QWidget;
            space->setFixedWidth(int(PageLayout::defaultSlotWidth()));
            WLayoutItems::replace(m_tailing, space);
        } else {
            WLayoutItems::replace(m_tailing, m_mixin->buildNoteTailing(shown));
        }
        // The row can outlive several versions of the note, because it is rebuilt on a change of
        // key alone. The callback therefore asks for displayedNote() at the time of the tap
        // instead of capturing `shown`.
        QPointer<SummaryPage> self(this);
        WLayoutItems::replace(
            m_actions, m_mixin->buildActions(!(loading || creating || error), shown, true, [self](const QString& id) {
                if (self)
                    spawn(self->handleAction(id, self->displayedNote()), QStringLiteral("SummaryPage.onAction"));
            }));
    }

    // The generation decides here, not the note's ws flag, since that flag is also set on a failed
    // stream, which leaves nothing to stop.
    m_stop->setVisible(m_generation->isStreaming() && m_generation->showStop());
    if (m_stop->isVisible()) {
        placeStop();
        // The content and the action row are siblings within the same body, so Stop has to be
        // raised to stay above them.
        m_stop->raise();
    }
}

void SummaryPage::rebuildScroll(bool creating, bool scrollBar)
{
    m_scrollCreating = creating;
    m_scrollBar = scrollBar;
    // The column moves into a new scroll view: the fade's length follows the state.
    m_column->setParent(nullptr);
    // By now the column has been taken out, so deleting the old view does not take the markdown
    // view and the citations with it. The deletion waits for the event loop; hiding the view at
    // once keeps it from sharing the holder with its successor until then.
    if (m_scroll) {
        m_scroll->hide();
        m_scroll->deleteLater();
    }
    m_scroll = new WFadingScrollView({ .child = m_column, .gradientFractionOnEnd = creating ? 0.01 : 0.45 });
    if (QAbstractScrollArea* area = m_scroll->fading() ? m_scroll->fading()->child() : nullptr) {
        area->setFrameShape(QFrame::NoFrame);
        if (scrollBar) {
            WScrollBar2::styleBar(area);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        } else {
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    m_textHolder->layout()->addWidget(m_scroll);
}

void SummaryPage::rebuildCitations(const QList<Citation>& citations)
{
    // Stored before the early return as well, so that an empty list is not handled again at each
    // refresh.
    m_citationCount = int(citations.size());
    if (citations.isEmpty()) {
        WLayoutItems::replace(m_citations, nullptr);
        return;
    }
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(8_h));
    layout->addWidget(
        new WText(wTr(Msg::commonCitedSources) + QLatin1Char(':'), { .style = myTextTheme().titleSmall }));
    QPointer<SummaryPage> self(this);
    for (int i = 0; i < citations.size(); ++i) {
        // The row captures its zero-based position and not the citation: the first row is named
        // "citation_0", shows the badge 1 and passes 0 to handleTapCitation().
        auto* row = new SummaryTapBox([self, i] {
            if (self)
                self->handleTapCitation(i);
        });
        row->setObjectName(QStringLiteral("citation_%1").arg(i));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(int(8_w));
        rowLayout->addWidget(new SummaryCitationBadge(i + 1), 0, Qt::AlignTop);
        rowLayout->addWidget(new WText(citationPreview(citations.at(i)),
                                 { .style = myTextTheme().footnote.copyWith(
                                       { .color = myColorTheme().text.withOpacity(0.6) }),
                                     .maxLines = 2,
                                     .overflow = WTextOverflow::ellipsis }),
            1);
        layout->addWidget(row);
    }
    WLayoutItems::replace(m_citations, list);
}

void SummaryPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_stop->isVisible())
        placeStop();
}

// Centres Stop horizontally and keeps it a scaled 16 above the action row, or above the body's
// edge when the row is hidden. For a body of 400 by 600, a visible row 60 high and a button of 100
// by 32, with a scale of 1, x is 150 and y is 540 - 32 - 16 = 492.
void SummaryPage::placeStop()
{
    const QSize size = m_stop->sizeHint();
    const int bottom = m_body->height() - (m_actions->isVisible() ? m_actions->height() : 0);
    m_stop->setGeometry((m_body->width() - size.width()) / 2, bottom - size.height() - int(16_h), size.width(),
        size.height());
}

// Finds the text to show for a citation: the transcript segment that covers its start, or else the
// whole script of the source. The cited source is preferred, and the notebook's own source stands
// in when the citation names none or one that is not in the list. Without a notebook or a source
// the preview is empty.
QString SummaryPage::citationPreview(const Citation& citation)
{
    const SourceServices& sources = Services::get<SourceServices>();
    const std::optional<NotebookModel> notebook = sources.currentNotebook();
    if (!notebook)
        return {};
    std::optional<SourceModel> source;
    // The check keeps a citation without a source id from matching a source without an id, as two
    // empty optionals compare equal.
    if (citation.source_id) {
        for (const SourceModel& candidate : sources.getSourcesByNotebook(*notebook)) {
            if (candidate.id == citation.source_id) {
                source = candidate;
                break;
            }
        }
    }
    if (!source)
        source = sources.getSourceByNotebook(*notebook);
    if (!source)
        return {};
    QString preview = sources.lazyScript(*source);
    const QList<AudioTranscript> segments = SME::lazyAudioTranscripts(*source);
    const qint64 at = citation.start.value_or(0);
    for (int i = 0; i < segments.size(); ++i) {
        // Segment starts are multiplied by 1000 to match the unit of the citation's start. A
        // segment runs up to the start of the next, end excluded, and the last one gets 1000
        // units. With starts of 5 and 12, a citation at 12000 misses 5000 to 12000 and hits 12000
        // to 13000; one at 13000 hits nothing and keeps the whole script.
        const qint64 from = segments.at(i).start.value_or(0) * 1000;
        const qint64 to = i + 1 < segments.size() ? segments.at(i + 1).start.value_or(0) * 1000 : from + 1000;
        if (at >= from && at < to) {
            preview = segments.at(i).content.value_or(QString());
            break;
        }
    }
    return preview;
}

// The id and the note are taken by value because a coroutine can outlive its caller's arguments:
// the frame needs copies of its own across the awaits.
QCoro::Task<void> SummaryPage::handleAction(QString id, NoteModel note)
{
    if (id == QLatin1String("regenerate"))
        co_await handleRegenerate(note);
    else if (id == QLatin1String("translate"))
        co_await handleTranslate(note);
    else
        co_await m_mixin->handleNoteDetailsAction(id, note);
}

QCoro::Task<void> SummaryPage::handleRegenerate(NoteModel note)
{
    // A second tap while a request is under way is ignored, so the running request keeps its item.
    if (m_generation->isRequesting())
        co_return;
    const bool hadCitations = !NME::citations(note).isEmpty();
    NoteModel copy = summaryFreshCopy(note);
    // From here on the generation holds the stripped copy. A path that leaves without a request
    // has to put the original note back, as the one for a missing template does.
    m_generation->setCurrentItem(copy);
    Output output = NME::lazyData(copy);
    const std::optional<SourceModel> first = summaryFirstSource();
    SummaryJson clip = SummaryJson::array();
    for (const QString& entry : output.clip)
        clip.push_back(entry.toStdString());
    // These fields are common to all kinds of note, and the branches below add what a kind needs.
    // Missing values go out as null, and `sources` holds one id or is an empty list.
    SummaryJson request = {
        { "v", 2 },
        { "type", NME::noteType(copy).toStdString() },
        { "language", output.language ? SummaryJson(output.language->toStdString()) : SummaryJson(nullptr) },
        { "clip", clip },
        { "regenerate", true },
        { "nid", summaryIdOrNull(copy.nid) },
        { "link", true },
        { "sources", first && first->id ? SummaryJson::array({ *first->id }) : SummaryJson::array() },
    };
    // The title of a chat note is the question, so it serves as the prompt. With citations the
    // note leaves through the separate path here, and none of the steps below apply to it.
    if (NME::isChatNote(copy)) {
        request["prompt"] = copy.title.value_or(QString()).toStdString();
        if (hadCitations) {
            co_await handleCitationRegenerate(std::move(request));
            co_return;
        }
    }
    if (NME::isRoughNote(copy))
        request["rough_notes"] = output.note.value_or(QString()).toStdString();
    if (NME::isCustomized(copy)) {
        // Loading the templates suspends this coroutine, and the page may be closed meanwhile. The
        // check after the await has to come before any further use of a member.
        QPointer<SummaryPage> self(this);
        TemplateProvider* templates = TemplateProvider::find();
        std::optional<TemplateModel> found;
        if (templates) {
            co_await templates->init();
            if (!self)
                co_return;
            found = templates->getById(output.template_id.value_or(-1));
            if (!found)
                found = templates->getByType(output.template_type.value_or(QString()));
        }
        // The prompt comes from the template, so without one there is nothing to send. The user is
        // told, and the generation gets its former note back.
        if (!found) {
            WLoadingUtils::showToast(wTr(Msg::pageSummaryUnableToRegenerateTemplateMissing));
            m_generation->setCurrentItem(note);
            co_return;
        }
        request["prompt"] = found->content.value_or(QString()).toStdString();
        request["is_customized"] = true;
    }
    const std::optional<NotebookModel> notebook = Services::get<SourceServices>().currentNotebook();
    // For a local notebook the request also carries setup_id, which is filled from share_stat and
    // is null when that is unset.
    if (notebook && notebook->is_local.value_or(false)) {
        request["is_setup"] = true;
        request["setup_id"] = summaryIdOrNull(notebook->share_stat);
    }
    m_generation->releaseOnce();
    m_generation->submit(request);
    // The nid reported here is that of the source, whereas the request carries the note's own.
    summaryTrack(QStringLiteral("regenerate"),
        { { "nid", summaryIdOrNull(first ? first->nid : std::nullopt) },
            { "sid", summaryIdOrNull(first ? first->id : std::nullopt) } });
}

QCoro::Task<void> SummaryPage::handleCitationRegenerate(nlohmann::ordered_json request)
{
    QPointer<SummaryPage> self(this);
    // After the first await the page is reached through these two pointers alone, as it may be
    // closed while the answer is on its way. The store is updated even then; just the display step
    // is skipped.
    QPointer<SummaryGeneration> generation(m_generation);
    NoteModel current = m_generation->currentItem();
    request["input"] = current.title.value_or(QString()).toStdString();
    WLoadingUtils::showLoading(false, wTr(Msg::commonRegeneratingDots));
    try {
        ChatRecordModel record = co_await WsChatApis::create(request);
        const Output cached = generation ? NME::lazyData(generation->cacheItem()) : Output();
        const Output former = NME::lazyData(current);
        // The new output is put together field by field: the settings come from the generation's
        // cached item, the answer from the record. Citations are replaced only if the record has
        // some, so an answer without them keeps the former list.
        Output output;
        output.template_id = cached.template_id;
        output.template_type = cached.template_type;
        output.language = cached.language;
        output.clip = cached.clip;
        output.note = cached.note;
        output.answer = record.output ? record.output->answer : std::nullopt;
        output.citations = record.output && !record.output->citations.isEmpty() ? record.output->citations
                                                                                : former.citations;
        NME::setLazyData(current, output);
        if (NoteProvider* provider = NoteProvider::find()) {
            SummaryJson changes = SummaryJson::object();
            // The update names the content field alone, so the other fields of the stored note are
            // not part of the change.
            changes["content"] = NME::toRequest(current).value("content", SummaryJson(nullptr));
            NotePartialUpdateOptions options;
            options.updateTimeStamp = false;
            NoteModel stored = co_await provider->partialUpdate(current, std::move(changes), std::move(options));
            if (self && generation)
                generation->setCurrentItem(stored);
        }
        WLoadingUtils::dismiss();
    } catch (...) {
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
        if (self && generation) {
            // The stored note keeps its former content; the page shows it again.
            NoteModel restored = current;
            // `current` may already hold the new answer if the store update was what failed, so
            // the stored copy is preferred. The lookup is a plain call, which matters here because
            // C++ allows no co_await inside a catch handler.
            if (NoteProvider* provider = NoteProvider::find()) {
                if (auto stored = provider->getItemByKey(NoteProvider::storeKey(current)))
                    restored = *stored;
            }
            generation->setCurrentItem(restored);
        }
    }
}

QCoro::Task<void> SummaryPage::handleTranslate(NoteModel note)
{
    if (m_generation->isRequesting())
        co_return;
    QPointer<SummaryPage> self(this);
    const Output output = NME::lazyData(note);
    QString selected;
    // The preselection goes from the specific to the general: the note's own language, then the
    // one last used for a translation, then that of the locale. If none is known, nothing is
    // preselected.
    if (output.language && !output.language->isEmpty())
        selected = *output.language;
    else if (const std::optional<QString> last = WStorageUtils::getString(QStringLiteral("sp_last_trans_lang")))
        selected = *last;
    else if (const std::optional<CatalogOption> own = LanguageData::instance().localeLanguage())
        selected = own->id;
    QCoro::Task<std::optional<QString>> picking
        = PageSheets::showOptionsSheet(this, LanguageData::instance().languages(), selected, wTr(Msg::commonLanguage));
    const std::optional<QString> language = co_await picking;
    // The sheet may stay open for any length of time, so the conditions are checked anew: the page
    // may be gone, the user may have picked nothing, or another request may have started.
    if (!self || !language || m_generation->isRequesting())
        co_return;
    NoteModel copy = summaryFreshCopy(note);
    // Read from the original note, since the copy has lost its answer and would leave nothing to
    // translate.
    const QString content = NME::lazyContent(note);
    m_generation->setCurrentItem(copy);
    const std::optional<SourceModel> first = summaryFirstSource();
    SummaryJson request = {
        { "type", NME::noteType(copy).toStdString() },
        { "nid", summaryIdOrNull(copy.nid) },
        { "sid", summaryIdOrNull(first ? first->id : std::nullopt) },
        { "id", summaryIdOrNull(copy.id) },
        { "content", content.toStdString() },
        { "language", language->toStdString() },
    };
    m_generation->releaseOnce();
    m_generation->submit(request, true);
    summaryTrack(QStringLiteral("translate"),
        { { "note_id", summaryIdOrNull(copy.id) }, { "nid", summaryIdOrNull(first ? first->nid : std::nullopt) },
            { "sid", summaryIdOrNull(first ? first->id : std::nullopt) } });
    // Stored after a choice was made and submitted, so a dismissed sheet leaves the remembered
    // language as it was. The write is not awaited.
    spawn(WStorageUtils::putString(QStringLiteral("sp_last_trans_lang"), *language),
        QStringLiteral("SummaryPage.lastLanguage"));
}

// The index is the zero-based position of the tapped row; the citations themselves are read at the
// time of the tap. Without a current notebook the tap does nothing.
void SummaryPage::handleTapCitation(int index)
{
    if (!Services::get<SourceServices>().currentNotebook())
        return;
    NoteModel current = m_generation->currentItem();
    spawn(Services::get<ChatServices>().showCitationDialog(this, NME::citations(current), index),
        QStringLiteral("SummaryPage.citation"));
}
