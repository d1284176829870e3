/*
 * Shows recordings in a paged list, keeps the ids the user picks, and turns them into stored
 * notebooks and sources. The constructor builds the view in its loading state and queues the first
 * load; each answer is appended to m_recordings and either adds rows to the list on screen or
 * rebuilds the whole view. Taps change m_selected, and the rows take their check marks from it.
 * After a wait, the coroutines test a guarded pointer before they touch the page, since it may be
 * destroyed meanwhile.
 */
#include "recording/phone/record_file_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/rest/service_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_cancel_token.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "shell/services/notebook_services.h"
#include "shell/services/services.h"
#include "shell/services/source_services.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

int recordFilePx(double value)
{
    return int(std::lround(value));
}

// A recording's card: title and length on the left, the check mark on the right.
class RecordFileRow : public QWidget {
public:
    RecordFileRow(const RecorderNotebook& recording, std::function<void()> onTap)
        : m_recording(recording)
    {
        // rows() finds the cards by this property, and refreshRow relies on that for its
        // static_cast.
        setProperty("recordFileRow", true);
        const WColorTheme& colors = myColorTheme();
        const WTextTheme& texts = myTextTheme();
        // Title and length do not depend on the selection, so false serves here; setSelected
        // computes the look that is kept.
        const RecordFileRowLook look = RecordFilePage::rowLook(recording, false);
        m_title = new WText(look.title,
            { .style = texts.mainbodyLarge.copyWith({ .fontWeight = 500, .color = colors.text }),
                .maxLines = 1,
                .overflow = WTextOverflow::ellipsis,
                .softWrap = false });
        m_title->setObjectName(QStringLiteral("title"));
        m_length = new WText(look.length,
            { .style = texts.mainbodySmall.copyWith({ .color = colors.text.withOpacity(0.4) }),
                .maxLines = 1,
                .softWrap = false });
        m_length->setObjectName(QStringLiteral("length"));
        auto* lines = new QWidget;
        auto* column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(recordFilePx(4_h));
        column->addWidget(m_title);
        column->addWidget(m_length);

        // The fixed size holds the icon's place, so the text does not shift while setSelected
        // swaps one icon for another.
        m_checkHolder = new QWidget;
        m_checkHolder->setFixedSize(recordFilePx(24_w), recordFilePx(24_w));
        m_checkLayout = new QVBoxLayout(m_checkHolder);
        m_checkLayout->setContentsMargins(0, 0, 0, 0);

        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(recordFilePx(12_w));
        row->addWidget(lines, 1);
        row->addWidget(m_checkHolder, 0, Qt::AlignVCenter);
        auto* card = new WContainer({ .child = line,
            .onTap = std::move(onTap),
            .radius = 12_r,
            .color = colors.neutral9,
            .padding = QMarginsF(16_w, 12_h, 16_w, 12_h),
            .pressedOpacity = 0.6 });
        card->setObjectName(QStringLiteral("card"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card);
        // Creates the first icon and fills m_look. It needs m_checkLayout, so it comes after the
        // layout is built.
        setSelected(false);
    }

    const RecorderNotebook& recording() const { return m_recording; }
    const RecordFileRowLook& look() const { return m_look; }

    // Replaces the icon widget instead of changing it. The old one is hidden at once because
    // deleteLater waits for the event loop, and until then both would show in the holder.
    void setSelected(bool selected)
    {
        m_look = RecordFilePage::rowLook(m_recording, selected);
        setProperty("selected", selected);
        if (m_check) {
            m_check->hide();
            m_check->deleteLater();
        }
        m_check = new WIcon(m_look.checkIcon, 24_w, selected ? myColorTheme().brand : myColorTheme().text);
        m_check->setObjectName(QStringLiteral("check"));
        // Only the unselected mark, at 0.2, is faded; the selected one is fully opaque and needs
        // no effect. The icon takes ownership of the effect.
        if (m_look.checkOpacity < 1) {
            auto* fade = new QGraphicsOpacityEffect(m_check);
            fade->setOpacity(m_look.checkOpacity);
            m_check->setGraphicsEffect(fade);
        }
        m_checkLayout->addWidget(m_check);
    }

private:
    // The row's own copy, so it stays valid when the page's list grows or is cleared.
    RecorderNotebook m_recording;
    // The look applied last; refreshRow compares against it to skip rows that have not changed.
    RecordFileRowLook m_look;
    WText* m_title = nullptr;
    WText* m_length = nullptr;
    QWidget* m_checkHolder = nullptr;
    QVBoxLayout* m_checkLayout = nullptr;
    QWidget* m_check = nullptr;
};

} // namespace

RecordFilePage::RecordFilePage(QWidget* parent)
    : QWidget(parent)
    , m_controller(new WRefreshController(this))
{
    setObjectName(QStringLiteral("RecordFilePage"));
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    PageLayout::Params params;
    params.body = m_body;
    m_layout = new PageLayout(std::move(params));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_layout);
    // m_stat starts as loading, so this puts the loading view in place before any request is made.
    rebuild();

    const QPointer<RecordFilePage> self(this);
    // The first request waits for the next tick, after construction is over. The page may be gone
    // by then, hence the guard.
    spawn(WCoreUtils::nextTick([self] {
        if (self)
            spawn(self->load(0), QStringLiteral("RecordFilePage.load"));
    }),
        QStringLiteral("RecordFilePage.open"));
}

// Depends only on its arguments, apart from the clock when both title and creation date are
// missing, so a row can call it again for each change of selection.
RecordFileRowLook RecordFilePage::rowLook(const RecorderNotebook& recording, bool selected)
{
    RecordFileRowLook look;
    // A missing title and an empty one are treated alike: both fall back to the creation date, or
    // to the present time when that is missing too.
    if (recording.title && !recording.title->isEmpty()) {
        look.title = *recording.title;
    } else {
        const QDateTime created
            = recording.created_time ? recording.created_time->toQDateTime() : QDateTime::fromMSecsSinceEpoch(WDayUtils::now());
        look.title = WDateTimeExtension::displayText(created);
    }
    // The formatter takes seconds, so a duration of 61000 is passed as 61; a missing duration
    // counts as 0.
    look.length = WDayUtils::formatAudioFromSeconds(recording.duration.value_or(0) / 1000);
    look.selected = selected;
    look.checkIcon = selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle");
    look.checkOpacity = selected ? 1 : 0.2;
    return look;
}

// Reads the rows from the layout instead of keeping a second list that could drift from it. The
// closing stretch has no widget and is skipped; without a built list the result is empty.
QList<QWidget*> RecordFilePage::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; m_rowsLayout && i < m_rowsLayout->count(); ++i) {
        QWidget* row = m_rowsLayout->itemAt(i)->widget();
        if (row && row->property("recordFileRow").toBool())
            out.append(row);
    }
    return out;
}

// Fetches one page and appends it. It returns without a request once m_hasMore is false, so
// starting over needs retry, which sets the flag again.
QCoro::Task<void> RecordFilePage::load(qint64 page)
{
    if (!m_hasMore)
        co_return;
    const QPointer<RecordFilePage> self(this);
    try {
        QCoro::Task<PaginatedResult<RecorderNotebook>> asking = RecorderApis::getList(page);
        const PaginatedResult<RecorderNotebook> answer = co_await std::move(asking);
        // The page can be destroyed while the request runs; no member may be used before this
        // test.
        if (!self)
            co_return;
        // Must be worked out before the members below change. Rows can be added in place only if a
        // filled list is on screen now; after the loading, empty or error view the whole view has
        // to be built.
        const bool wasList = m_stat == WStat::success && !m_recordings.isEmpty() && m_rowsHost;
        // Index of the first new recording: with 20 held and 20 more arriving, appendRows(20)
        // builds rows 20 to 39 only.
        const qsizetype before = m_recordings.size();
        m_stat = WStat::success;
        m_recordings.append(answer.list);
        m_hasMore = answer.hasMore;
        // Taken from the answer, not from the argument; loadMore counts on from this value.
        m_page = answer.page;
        // Adding in place keeps the scroll area and so the user's position, where rebuild makes a
        // new one.
        if (wasList)
            appendRows(before);
        else
            rebuild();
        // Reported before the fit check below is queued, because that check goes on only when the
        // controller is idle.
        if (m_hasMore)
            m_controller->loadComplete();
        else
            m_controller->loadNoData();
        // Only after a page that brought rows: a server that keeps saying "more" with nothing in it
        // is not asked forever. The rows are laid out first.
        if (m_hasMore && !answer.list.isEmpty())
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->loadMoreIfItFits();
            });
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        if (!self)
            co_return;
        // m_logger belongs to the page, so the guard has to come before this line too.
        m_logger.error(error.toString());
        // The error view replaces the list even when earlier pages had loaded. Their recordings
        // stay in m_recordings until retry clears them.
        m_stat = WStat::error;
        rebuild();
    }
}

void RecordFilePage::retry()
{
    // Without this, load would return at once if the last answer had said there was no more.
    // m_selected is left alone, so a recording that comes back is marked again by refreshRow.
    m_hasMore = true;
    m_recordings.clear();
    m_stat = WStat::loading;
    rebuild();
    spawn(load(0), QStringLiteral("RecordFilePage.retry"));
}

void RecordFilePage::loadMore()
{
    spawn(load(m_page + 1), QStringLiteral("RecordFilePage.loadMore"));
}

void RecordFilePage::loadMoreIfItFits()
{
    // No list on screen, a hidden one, or no further page: nothing to ask for.
    if (!m_scroll || !m_scroll->isVisible() || !m_hasMore)
        return;
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // An empty scroll range means that all rows fit. With a range of 0 to 300 the user can reach
    // the end alone, so nothing is done; the same holds while the controller is busy with another
    // load. Each page that brings rows queues this check again, so pages follow one another until
    // the list can scroll.
    if (bar->maximum() > bar->minimum() || m_controller->loadState() != WRefreshController::LoadState::idle)
        return;
    // The controller is told first; load later reports the end of this same round to it through
    // loadComplete or loadNoData.
    m_controller->requestLoading();
    loadMore();
}

void RecordFilePage::toggle(const RecorderNotebook& recording)
{
    // A missing id counts as -1 here and in refreshRow, so both look up the same key.
    const qint64 id = recording.id.value_or(-1);
    // Keeps the ids in the order of the taps: tapping 7, 3 and then 7 again leaves only 3.
    if (m_selected.contains(id))
        m_selected.removeAll(id);
    else
        m_selected.append(id);
    for (QWidget* row : rows())
        refreshRow(row);
}

void RecordFilePage::refreshRow(QWidget* row)
{
    // Valid only for widgets made by buildRow. Callers pass either such a new row or one that
    // rows() has picked by its property.
    auto* card = static_cast<RecordFileRow*>(row);
    const bool selected = m_selected.contains(card->recording().id.value_or(-1));
    // Rows whose state already matches keep their icon, so a tap recreates only the icons that
    // differ.
    if (card->look().selected != selected)
        card->setSelected(selected);
}

// Discards the current view and builds a new one from m_stat and m_recordings. Used whenever the
// kind of view may change; more rows for a shown list go through appendRows.
void RecordFilePage::rebuild()
{
    // Hidden now because deletion waits for the event loop; otherwise the old and new views would
    // share the body for a moment.
    if (m_statView) {
        m_statView->hide();
        m_statView->deleteLater();
    }
    // These point into the view being discarded. They are cleared before the new one is made, and
    // stay null unless buildList runs, which is why their users test for null.
    m_scroll = nullptr;
    m_rowsHost = nullptr;
    m_rowsLayout = nullptr;
    m_importButton = nullptr;
    const QPointer<RecordFilePage> self(this);
    m_statView = new WStatBuilder({ .stat = m_stat,
        .builder = [this](QWidget* parent) -> QWidget* {
            // A successful load without recordings gets the empty view, which has no import
            // button.
            if (m_recordings.isEmpty()) {
                auto* empty = new Empty(wTr(Msg::pageKorvaleNoRecordings), nullptr, std::nullopt, std::nullopt, parent);
                empty->setObjectName(QStringLiteral("empty"));
                return empty;
            }
            return buildList(parent);
        },
        .onRetry =
            [self] {
                if (self)
                    self->retry();
            } });
    m_bodyLayout->addWidget(m_statView);
}

// Builds the scrolling list with the import button below it and sets the pointers that rebuild
// cleared. The button lies outside the scroll area, so it stays in view while the list moves.
QWidget* RecordFilePage::buildList(QWidget* parent)
{
    const QPointer<RecordFilePage> self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("rows"));
    m_rowsLayout = new QVBoxLayout(content);
    m_rowsLayout->setContentsMargins(recordFilePx(16_w), recordFilePx(8_h), recordFilePx(16_w), recordFilePx(12_h));
    m_rowsLayout->setSpacing(recordFilePx(10_h));
    // Takes up spare height so that a short list stays at the top. It must exist before the first
    // appendRows call, which inserts at count() - 1: with the stretch alone that is index 0.
    m_rowsLayout->addStretch(1);
    m_rowsHost = content;

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width; otherwise it would keep its own size.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns background filling on for the widget it is given.
    content->setAutoFillBackground(false);
    // Starts at 0 because the layout is new, even if m_recordings already holds several pages.
    appendRows(0);

    auto* list = new WPullRefreshListView({ .controller = m_controller,
        .onLoading =
            [self] {
                if (self)
                    self->loadMore();
            },
        .child = m_scroll,
        .enablePullDown = false,
        .enablePullUp = true });

    m_importButton = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonImport), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    spawn(self->handleImport(), QStringLiteral("RecordFilePage.import"));
            } });
    m_importButton->setObjectName(QStringLiteral("import"));

    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, recordFilePx(16_h));
    layout->setSpacing(recordFilePx(12_h));
    // The list takes all the spare height; the button row keeps its own.
    layout->addWidget(list, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(recordFilePx(20_w), 0, recordFilePx(20_w), 0);
    buttonRow->addWidget(m_importButton);
    layout->addLayout(buttonRow);
    return column;
}

QWidget* RecordFilePage::buildRow(const RecorderNotebook& recording)
{
    const QPointer<RecordFilePage> self(this);
    // The handler holds its own copy of the recording, so it does not depend on the position or
    // lifetime of the list's element.
    auto* row = new RecordFileRow(recording, [self, recording] {
        if (self)
            self->toggle(recording);
    });
    // Marks a recording that was already selected before this row was made, as happens after a
    // rebuild.
    refreshRow(row);
    return row;
}

void RecordFilePage::appendRows(qsizetype from)
{
    // Without a list on screen there is nothing to add to; the recordings are shown by the next
    // buildList.
    if (!m_rowsLayout)
        return;
    // The rows go before the closing stretch.
    for (qsizetype i = from; i < m_recordings.size(); ++i)
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, buildRow(m_recordings.at(i)));
}

// Sends the chosen ids, then stores what comes back notebook by notebook. Everything needed after
// the first wait is copied or shared beforehand, so only closing the page depends on it still
// existing.
QCoro::Task<void> RecordFilePage::handleImport()
{
    if (m_selected.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::pageKorvaleNothingToImport));
        co_return;
    }
    const QPointer<RecordFilePage> self(this);
    // A copy, since m_logger is gone once the page is destroyed.
    const WLogger logger = m_logger;
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (qint64 id : std::as_const(m_selected))
        ids.push_back(id);
    // Selecting 7 and then 3 gives {"ids":[7,3]}. The ids are copied here, so later taps do not
    // alter a running import.
    const nlohmann::ordered_json body = { { "ids", ids } };
    // The request and the loading view's cancel callback share this token, so cancelling there
    // reaches the request.
    const WCancelTokenPtr token = WCancelToken::create();
    RecorderApis::Imported imported;
    try {
        QCoro::Task<RecorderApis::Imported> asking = WLoadingUtils::showAsyncLoadingWithDelay(
            [body, token](WAsyncLoadingContextPtr) { return RecorderApis::create(body, token); },
            [token] { token->cancel(WException::createCancelException()); });
        imported = co_await std::move(asking);
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        logger.error(error.toString());
        // Nothing has been stored at this point, and the selection is kept, so the user can try
        // again.
        WLoadingUtils::showToast(error.message);
        co_return;
    }

    // The stores outlive the page: the import goes on without it.
    const std::shared_ptr<NotebookServices> notebooks = Services::shared<NotebookServices>();
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    for (const NotebookModel& notebook : std::as_const(imported.notebooks)) {
        QList<SourceModel> own;
        for (const SourceModel& source : std::as_const(imported.sources)) {
            // The first test keeps a source without nid from matching a notebook whose id is
            // missing as well.
            if (source.nid && source.nid == notebook.id)
                own.append(source);
        }
        // A notebook that came without any source is not stored.
        if (own.isEmpty())
            continue;
        // A failure ends only this notebook: its remaining sources are skipped, the error is
        // logged and the loop goes on with the next one.
        try {
            QCoro::Task<NotebookModel> adding = notebooks->add(notebook);
            co_await std::move(adding);
            for (const SourceModel& source : std::as_const(own)) {
                QCoro::Task<SourceModel> storing = sources->add(source);
                const SourceModel stored = co_await std::move(storing);
                // Started without waiting, so a slow transcript does not hold up the sources that
                // follow. It works on the stored model that add returned.
                if (sources->isSync(stored))
                    spawn(sources->fetchAudioTranscript(stored), QStringLiteral("RecordFilePage.fetchTranscript"));
            }
        } catch (...) {
            logger.error(WException::from(std::current_exception()).toString());
        }
    }
    WLoadingUtils::showSuccess();
    // Leaves the success message up for 3000 ms before the page closes.
    QCoro::Task<void> shown = WUiClock::instance().delay(kSuccessMs);
    co_await std::move(shown);
    // During the wait the page may have been destroyed or hidden; then there is nothing to close.
    if (self && self->isVisible())
        self->closePage();
}

// Leaves through whichever host shows the page: an embedded scope first, then the desktop sub page
// stack, and otherwise the ordinary route.
void RecordFilePage::closePage()
{
    if (const MacEmbeddedSubPageScope* scope = MacEmbeddedSubPageScope::maybeOf(this)) {
        scope->pop();
        return;
    }
    const MacDesktopSubPageEntry* top = MacDesktopSubPageController::instance().current();
    // pop removes the top entry, so it is used only when that entry is this page; otherwise
    // another page would be closed.
    if (top && top->view == this) {
        MacDesktopSubPageController::instance().pop();
        return;
    }
    WRoute::close(this);
}
