/*
 * Turns a tapped feature id, shared media, a web page payload or a deep link into a new notebook
 * with a first source. The entry points meet in handleCreateNotebook, which runs the steps that
 * may fail and uses a shared HomeCreationState to undo what they made. Recorded audio leaves that
 * road early: the recording page takes over and reports its notebook through a callback. The page
 * hears of progress through signals, and every hide of the mini recording bar is paired with a
 * later show. Since the page can close during an await, the coroutines test a QPointer to this
 * object before emitting afterwards.
 */
#include "shell/home/home_creation.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/feature_list_data.h"
#include "data/config/config_provider_extension.h"
#include "data/db/w_db_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/models/w_option_item.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "shell/home/home_recording_guard.h"
#include "shell/home/home_timings.h"
#include "shell/links/deeplink_handler.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/account_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"
#include "shell/startup/settings_provider.h"
#include "shell/utils/page_sheets.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kCreationCancelDelayMs = 8000;
constexpr double kFeatureSheetHeight = 432;

// A missing key or a value that is not a string gives a null QString. Without the type test,
// reading a number or null as a string would throw.
QString creationText(const nlohmann::ordered_json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Asked twice in one flow: of the feature id, to check the permission first, and of the built
// source's type, to hand over to the recording page. A new recorded kind added here therefore
// takes both turns.
bool creationIsRecordedAudio(const QString& type)
{
    return type == QLatin1String("audio") || type == QLatin1String("audio2");
}

// A source without a type counts as no PDF.
bool creationIsPdf(const SourceModel& source)
{
    const QString type = source.type.value_or(QString());
    return type == QLatin1String("pdf") || type == QLatin1String("pdf2");
}

// A PDF kept as a file: its payload names a remote address (even an empty one).
bool creationIsPdfFile(const SourceModel& source)
{
    return creationIsPdf(source) && source.payload && source.payload->remote_url.has_value();
}

// Cuts to `length` UTF-16 units; a surrogate pair across the cut goes whole.
QString creationCut(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // With a limit of 220 and an emoji on units 220 and 221, the cut ends on the emoji's first
    // half, which is then dropped, leaving 219 units.
    QString cut = WStringUtils::truncate(text, length);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

// The two creation steps under the cancellable loading overlay; cancelling cancels the step's
// request. Plain functions: GCC 12 mishandles temporaries of this call inside a coroutine.
QCoro::Task<NotebookModel> creationAddNotebook(
    std::shared_ptr<NotebookServices> notebooks, NotebookModel notebook, WCancelTokenPtr token)
{
    // The callbacks hold copies, because they run after this plain function has returned its task.
    // The request and the cancel callback share one token, which is what lets the overlay stop the
    // request.
    return WLoadingUtils::showAsyncLoading(
        [notebooks, notebook, token](WAsyncLoadingContextPtr) { return notebooks->add(notebook, token); }, std::nullopt,
        std::nullopt, [token] { token->cancel(); }, kCreationCancelDelayMs);
}

QCoro::Task<std::optional<SourceModel>> creationCreateSource(std::shared_ptr<SourceServices> sources,
    NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr token)
{
    return WLoadingUtils::showAsyncLoading(
        [sources, notebook, source, onDevice, token](WAsyncLoadingContextPtr) {
            // The token here is another one than the notebook step used, so cancelling now reaches
            // only this request.
            return sources->handleCreateSource(notebook, source, onDevice, token);
        },
        std::nullopt, std::nullopt, [token] { token->cancel(); }, kCreationCancelDelayMs);
}

// The feature ids a deep link may start. Other ids, such as "phone" or "recorder", work from the
// feature sheet but are ignored when they come in a link.
const QStringList& creationDeepLinkKinds()
{
    static const QStringList kinds { QStringLiteral("audio2"), QStringLiteral("audio"), QStringLiteral("camera"),
        QStringLiteral("upload"), QStringLiteral("text2"), QStringLiteral("text"), QStringLiteral("image") };
    return kinds;
}

} // namespace

HomeCreation::HomeCreation(QWidget* page)
    : QObject(page)
    , m_page(page)
{ }

void HomeCreation::setLastCreatedNotebook(std::optional<NotebookModel> notebook)
{
    // Stored before the signal goes out, so a slot that calls lastCreatedNotebook() already reads
    // the new value. The signal is sent even when nothing changed.
    m_lastCreatedNotebook = std::move(notebook);
    emit lastCreatedNotebookChanged(m_lastCreatedNotebook);
}

HomeCreation::~HomeCreation() = default;

QString HomeCreation::cutTitle(const QString& title)
{
    return creationCut(title, kMaxTitleLength);
}

// Builds the list in two passes over the catalogue. With catalogue a, b, c and pinned c, a the
// result is c, a, b. A pinned id that the catalogue no longer has yields no item.
QList<WOptionItem> HomeCreation::featureSheetItems(const QStringList& pinned)
{
    const QList<nlohmann::ordered_json> catalogue = FeatureListData::instance().list();
    const QColor iconColor = myColorTheme().neutral1.withOpacity(0.8).toQColor();
    auto itemOf = [&iconColor](const nlohmann::ordered_json& row, bool active) {
        WOptionItem item;
        item.id = creationText(row, "id");
        // The catalogue's rows carry texts already translated in the current language.
        item.name = creationText(row, "name");
        item.description = creationText(row, "description");
        item.icon = creationText(row, "icon");
        item.isActive = active;
        item.iconColor = iconColor;
        return item;
    };
    QList<WOptionItem> items;
    for (const QString& id : pinned)
        for (const nlohmann::ordered_json& row : catalogue)
            if (creationText(row, "id") == id)
                items.append(itemOf(row, true));
    // The second pass skips what the first one placed, so no feature shows both as pinned and as
    // unpinned.
    for (const nlohmann::ordered_json& row : catalogue)
        if (!pinned.contains(creationText(row, "id")))
            items.append(itemOf(row, false));
    return items;
}

QCoro::Task<std::optional<QString>> HomeCreation::showFeatureSheet()
{
    // Without a settings provider the sheet still opens, with nothing pinned.
    const SettingsProvider* settings = SettingsProvider::find();
    QPointer<QWidget> self(m_page);
    TDraggableMenuSheet::Options options;
    // Looks the provider up at each toggle instead of capturing the pointer from above. The toggle
    // is awaited before the list is rebuilt, so the returned items reflect the new pins.
    options.onTogglePin = [](const WOptionItem& item) -> QCoro::Task<QList<WOptionItem>> {
        SettingsProvider* current = SettingsProvider::find();
        if (current)
            co_await current->toggleFeaturePinned(item.id);
        co_return featureSheetItems(current ? current->pinnedFeatures() : QStringList());
    };
    // Tapping an item pops the sheet with the item's id, and that id is the result awaited below.
    QCoro::Task<std::optional<QVariant>> shown = TDraggableMenuSheet::show(
        m_page, featureSheetItems(settings ? settings->pinnedFeatures() : QStringList()),
        [self](const WOptionItem& item) { WNavigatorUtils::safePop(self.data(), item.id); }, kFeatureSheetHeight,
        std::move(options));
    const std::optional<QVariant> result = co_await shown;
    // A dismissed sheet has no result, and a result that is not a string is treated the same way.
    if (!result || result->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result->toString();
}

// Each gate comes before the first visible change: the recording guard, the data dialog, then the
// sheet. Refusing at any of them leaves the search as it was.
QCoro::Task<void> HomeCreation::handleTapFloatingBtn(QString id)
{
    if (!guardAgainstCreateNotebookWhileRecording())
        co_return;
    QPointer<HomeCreation> self(this);
    const bool consented = co_await Services::shared<AccountServices>()->showDataSafetyDialog(m_page);
    // The dialog may outlast the page, so the object is tested before its members are used again.
    if (!consented || !self)
        co_return;
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // "add" stands for no kind of its own; the id chosen in the sheet replaces it for the rest of
    // the flow.
    if (id == QLatin1String("add")) {
        const std::optional<QString> chosen = co_await showFeatureSheet();
        if (!chosen || !self)
            co_return;
        id = *chosen;
    }
    emit clearSearchRequested();
    co_await handleCreateSource(id);
}

QCoro::Task<void> HomeCreation::handleCreateSource(QString id, bool startRecord)
{
    // The permission comes first, so a refusal leaves the last created notebook untouched.
    if (creationIsRecordedAudio(id)) {
        QPointer<HomeCreation> self(this);
        const bool granted = co_await Services::shared<RecordingServices>()->checkPermissionAndPromoteSettingIfNeed();
        if (!granted || !self)
            co_return;
    }
    // These two ids are handled entirely by the notebook services. They return before the reset
    // below and never reach handleCreateNotebook.
    if (id == QLatin1String("recorder")) {
        co_await Services::shared<NotebookServices>()->handleImportNotebookFromKorvaleApp(m_page);
        co_return;
    }
    if (id == QLatin1String("phone")) {
        co_await Services::shared<NotebookServices>()->handleMakePhoneCall(m_page);
        co_return;
    }
    // Clears the earlier notebook before the new flow runs, so listeners do not take it for the
    // one being made.
    setLastCreatedNotebook(std::nullopt);
    // Spawned, so the caller's await ends once the flow has started; failures are dealt with
    // inside handleCreateNotebook.
    spawn(handleCreateNotebook({ .type = id, .live = true, .onDevice = false, .startRecord = startRecord }),
        QStringLiteral("home.createNotebook"));
}

// Passes the media on with the request's defaults: live, not on device, no recording start. The
// last created notebook stays in place until the new one has been added.
void HomeCreation::createNotebookFromMedia(const ShareMediaData& media)
{
    spawn(handleCreateNotebook(
              { .type = media.type, .content = media.content, .file = media.file, .files = media.files }),
        QStringLiteral("home.createNotebook"));
}

// Call it once per object: a second call would connect the lambdas again, and one event would then
// make two notebooks. The connections end with this object, which is their context.
void HomeCreation::initEvents()
{
    QPointer<HomeCreation> self(this);
    WEventEmitterExtension& events = WEventEmitterExtension::instance();
    connect(&events, &WEventEmitterExtension::webpageNotebookRequested, this,
        [self](const nlohmann::ordered_json& payload) {
            if (!self || !payload.is_object())
                return;
            // Gives none for an absent key or a value that is not a string, so a partly filled
            // payload still gets through.
            auto text = [&payload](const char* key) -> std::optional<QString> {
                const auto it = payload.find(key);
                if (it == payload.end() || !it->is_string())
                    return std::nullopt;
                return QString::fromStdString(it->get<std::string>());
            };
            self->createNotebookFromMedia({ text("type").value_or(QString()), text("file"), {}, text("content") });
        });
    connect(&events, &WEventEmitterExtension::mediaShared, this, [self](const ShareMediaData& media) {
        if (!self)
            return;
        // Routes above the first are closed before anything is created. The creation then waits
        // for the timer, with its own copy of the media, as the reference ends with this slot.
        WNavigatorUtils::offUntilFirst(self->m_page);
        WUiClock::instance().singleShot(0, self->m_page, [self, media] {
            if (self)
                self->createNotebookFromMedia(media);
        });
    });
    connect(&events, &WEventEmitterExtension::deepLinkOpened, this, [self](const QString& kind) {
        // A link is dropped, not queued, when its kind is not listed or a recording has not
        // stopped.
        if (!self || !creationDeepLinkKinds().contains(kind) || !Services::get<RecordingServices>().isStop())
            return;
        WNavigatorUtils::offUntilFirst(self->m_page);
        WUiClock::instance().singleShot(16, self->m_page, [self, kind] {
            // The true asks the recording page to start recording; for kinds that are not recorded
            // audio the flag has no effect.
            if (self)
                spawn(self->handleCreateSource(kind, true), QStringLiteral("home.createSource"));
        });
    });
    // Files given to the app wait for a page that takes shares.
    DeeplinkHandler::instance().takeSharesWith(this);
}

// What one creation has made so far, for its clean-up.
struct HomeCreationState {
    // Held here as well as in the running coroutine, so the clean-up can still reach the services
    // after this object is gone.
    std::shared_ptr<SourceServices> sources;
    std::shared_ptr<NotebookServices> notebooks;
    // One token per request, so each overlay cancels its own step.
    WCancelTokenPtr notebookToken = WCancelToken::create();
    WCancelTokenPtr sourceToken = WCancelToken::create();
    // Filled as soon as the source is built, then replaced by the stored version. When set, a
    // failure deletes its local file.
    std::optional<SourceModel> source;
    // Filled only once the add has succeeded, so the clean-up never tries to remove a notebook
    // that was not made.
    std::optional<NotebookModel> notebook;
    // The recording page took over.
    bool recording = false;
};

QCoro::Task<void> HomeCreation::handleCreateNotebook(CreateNotebookRequest request)
{
    // Checked here too, because web pages and shared media arrive without passing
    // handleTapFloatingBtn.
    if (!guardAgainstCreateNotebookWhileRecording())
        co_return;
    QPointer<HomeCreation> self(this);
    // The services stay alive for the whole flow, also when the page closes halfway.
    auto state = std::make_shared<HomeCreationState>();
    state->sources = Services::shared<SourceServices>();
    state->notebooks = Services::shared<NotebookServices>();
    QCoro::Task<void> steps = runCreationSteps(state, std::move(request));
    // The exception is carried out of the catch block, because C++ allows no co_await inside a
    // handler and the code after it belongs to a coroutine that still has to branch on the
    // outcome.
    std::exception_ptr failure;
    try {
        co_await steps;
    } catch (...) {
        failure = std::current_exception();
    }
    // Undoes only what exists. If adding the notebook fails, just the local file goes; if storing
    // the source or writing the cache fails, the notebook goes too. Both run detached, after the
    // message is shown.
    if (failure) {
        WLoadingUtils::showToast(WException::from(failure).message);
        if (state->source)
            spawn(state->sources->deleteLocalFile(*state->source), QStringLiteral("home.createNotebook.deleteLocalFile"));
        if (state->notebook)
            spawn(state->notebooks->remove(*state->notebook), QStringLiteral("home.createNotebook.removeNotebook"));
        co_return;
    }
    // No notebook without a failure means that no source was built or that the recording page took
    // over; neither opens anything here.
    if (!self || !state->notebook || state->recording)
        co_return;
    emit openCreatedRequested(*state->notebook, state->source);
    co_await WUiClock::instance().delay(HomeTimings::current().recordBarDelayMs);
    if (self)
        emit recordBarShownRequested(true);
}

// Fills `state` step by step, so that handleCreateNotebook can tell after an exception how far the
// flow came. The order matters: the source is built before the notebook, which borrows its title,
// and stored after it, since storing needs the notebook.
QCoro::Task<void> HomeCreation::runCreationSteps(
    std::shared_ptr<HomeCreationState> state, CreateNotebookRequest request)
{
    QPointer<HomeCreation> self(this);
    // Named before awaiting: GCC 12 destroys an aggregate temporary of a co_await twice.
    SourceServices::CreateSourceRequest input;
    input.type = request.type;
    input.live = request.live;
    input.onDevice = request.onDevice;
    input.file = request.file;
    input.files = request.files;
    input.content = request.content;
    QCoro::Task<std::optional<SourceModel>> building = state->sources->beforeCreateSource(m_page, std::move(input));
    state->source = co_await building;
    // No source ends the flow quietly, before the filters are cleared or a notebook exists.
    if (!state->source)
        co_return;
    SourceModel& source = *state->source;
    // Cut before the notebook copies the title below, so both carry the short one.
    if (source.title && source.title->size() > kMaxTitleLength)
        source.title = cutTitle(*source.title);
    if (self)
        emit clearFiltersRequested();
    if (creationIsRecordedAudio(source.type.value_or(QString()))) {
        // No notebook is added on this road; openRecordPage passes on the one the recording page
        // creates. The flag keeps the caller from opening anything.
        state->recording = true;
        if (self)
            showRecordSheet(source, request.startRecord);
        co_return;
    }

    NotebookModel fresh;
    fresh.stat = 2;
    fresh.title = source.title;
    QCoro::Task<NotebookModel> adding = creationAddNotebook(state->notebooks, fresh, state->notebookToken);
    state->notebook = co_await adding;
    if (self)
        setLastCreatedNotebook(state->notebook);
    // Sent even when this object is gone, since the notebook exists by then and other listeners
    // may show it.
    WEventEmitterExtension::emitAddedNotebook(*state->notebook);

    // The notebook has taken the title already; only a PDF source keeps its own as well.
    if (!creationIsPdf(*state->source))
        state->source->title.reset();
    QCoro::Task<std::optional<SourceModel>> storing
        = creationCreateSource(state->sources, *state->notebook, *state->source, request.onDevice, state->sourceToken);
    const std::optional<SourceModel> stored = co_await storing;
    // An empty answer keeps the source as it was built.
    if (stored)
        state->source = stored;

    // The text of a PDF file moves from the source into the database cache, cut to the configured
    // length. Blank text is left alone.
    if (creationIsPdfFile(*state->source) && !state->source->content.value_or(QString()).trimmed().isEmpty()) {
        const QString content
            = creationCut(*state->source->content, ConfigProviderExtension::inForce().maxPdfCacheContentLength());
        // Emptied before the source is handed to openCreatedRequested, so the opened page gets it
        // without the text.
        state->source->content.reset();
        WDb& db = WDb::instance();
        if (db.isOpen()) {
            QCoro::Task<WCacheModel> caching = WDbExtension::createCache(db, state->sources->cacheKey(*state->source), content);
            co_await caching;
        }
    }
}

void HomeCreation::showRecordSheet(const SourceModel& source, bool startRecord)
{
    // Hidden here and shown again at the end of openRecordPage.
    emit recordBarShownRequested(false);
    spawn(openRecordPage(source, startRecord, HomeTimings::current().recordBarDelayMs),
        QStringLiteral("home.recordPage"));
}

QCoro::Task<void> HomeCreation::openCreatedPage(NotebookModel notebook, bool replace)
{
    const std::shared_ptr<RecordingServices> recording = Services::shared<RecordingServices>();
    const std::optional<SourceModel> recorded = Services::get<SourceServices>().selectedAudioSource();
    // Returns before the bar is hidden, so the notebook still being recorded keeps its bar.
    if (!recording->isStop() && recorded && recorded->nid == notebook.id)
        co_return;
    QPointer<HomeCreation> self(this);
    emit recordBarShownRequested(false);
    co_await Services::shared<NotebookServices>()->handleTapNotebook(m_page, notebook, true, std::nullopt, replace);
    if (!self)
        co_return;
    co_await WUiClock::instance().delay(HomeTimings::current().recordBarDelayMs);
    if (self)
        emit self->recordBarShownRequested(true);
}

void HomeCreation::handleTapRecorder()
{
    // Reopens the recording page with no new source and without a start request; the bar returns
    // after its own delay for this case.
    emit recordBarShownRequested(false);
    spawn(openRecordPage(std::nullopt, false, HomeTimings::current().reopenedRecordBarDelayMs),
        QStringLiteral("home.recordPage"));
}

QCoro::Task<void> HomeCreation::openRecordPage(std::optional<SourceModel> source, bool startRecord, int barDelayMs)
{
    QPointer<HomeCreation> self(this);
    RecordingServices::RecordPageParams params;
    params.source = std::move(source);
    params.startRecord = startRecord;
    // The page may call this later than this object lives, hence the weak pointer.
    params.onCreated = [self](const NotebookModel& notebook) {
        if (self)
            self->setLastCreatedNotebook(notebook);
    };
    QWidget* page = Services::get<RecordingServices>().buildRecordPage(params, nullptr);
    // The coroutine stays here until the sub page has closed; only then does the delay for the bar
    // begin.
    co_await showMacDesktopSubPage(m_page, page, QStringLiteral("record"));
    co_await WUiClock::instance().delay(barDelayMs);
    if (self)
        emit self->recordBarShownRequested(true);
}

QCoro::Task<void> HomeCreation::handleTapRecorderPause()
{
    // The temporary shared pointer lives until the whole expression ends, so the service outlasts
    // the suspension.
    co_await Services::shared<RecordingServices>()->pause();
}

QCoro::Task<void> HomeCreation::handleTapRecorderResume()
{
    co_await Services::shared<RecordingServices>()->resume(false);
}

QCoro::Task<void> HomeCreation::handleTapRecorderDone()
{
    const std::shared_ptr<RecordingServices> recording = Services::shared<RecordingServices>();
    // Paused before measuring, so the length does not grow while the question is on screen. A
    // recording already paused is left as it is.
    if (recording->state() == QLatin1String("record"))
        co_await recording->pause();
    const double duration = co_await recording->getDurationInSecond();
    const qint64 minimum = ConfigProviderExtension::inForce().minDurationInSec();
    // An unknown length (NaN) counts as long enough; it needs its own test, as every ordered
    // comparison with NaN is false. With a minimum of 5, a length of 5.0 stops at once and 4.9
    // asks first.
    if (std::isnan(duration) || duration >= double(minimum)) {
        co_await recording->stop();
        co_return;
    }
    const bool resume = co_await PageSheets::showCustomWarningDialog(m_page, wTr(Msg::commonNotNow),
        wTr(Msg::commonContinue), true, wTr(Msg::sheetBottomRecordingRecordingTooShort));
    // Only a true answer continues the recording; anything else ends it, short as it is.
    if (resume)
        co_await recording->resume(false);
    else
        co_await recording->stop();
}
