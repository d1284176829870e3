/*
 * Exercises the recording page from setup through recording and pausing to the end, including
 * cancelled and refused starts, saved settings and a recogniser that cannot be reached. A start
 * creates the notebook first and then hands it to the source service, where RecordPageRoad creates
 * the source, makes both current and starts the shared recorder provider. The tests call the
 * page's handlers directly, move WUiClock by hand and read the outcome from the page, the
 * provider, the overlay and the server's log. A page must be opened before it is started, and a
 * test that opens several stops and destroys the provider's recording and deletes the page in
 * between.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "views_fixture.h"

#include "kit/async/completer.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "recording/pages/record_page.h"
#include "recording/recognisers/w_locale_utils_extension.h"
#include "recording/views/realtime_transcript.h"
#include "recording/views/record_settings_sheets.h"
#include "recording/views/record_sheet_bottom.h"
#include "recording/views/rough_notes_sheet.h"
#include "shell/services/notebook_services.h"
#include "shell/w_event_emitter_extension.h"
#include "support/fake_notebook_store.h"
#include "support/fake_source_store.h"
#include "support/stand_in_sources.h"
#include "support/task_outcome.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractButton>
#include <QVBoxLayout>

using namespace recordingtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// The recorded-audio road as the page relies on it: creates the source under the notebook on
// the stand-in server, makes the notebook current and the source selected, and starts the
// recording; none when the recorder did not start.
class RecordPageRoad : public testsupport::FakeSourceStore {
public:
    // Not owned. The fixture sets it before a page can reach the road, and handleCreateSource uses
    // it without a null check.
    RecordProvider* provider = nullptr;
    QString audioDir;
    // Empty until a source has been created; from then on it is what currentNotebook() gives the
    // page.
    std::optional<NotebookModel> current;
    // When set, handleCreateSource waits on it before creating the source. This lets a test cancel
    // at the point where the notebook exists and the source does not.
    std::optional<Completer<void>> hold;
    // Set once a Start reached the road, i.e. its notebook exists.
    bool entered = false;
    // One entry for each updateLocal call, so a test can tell a single save from several or from
    // none.
    QList<SourceModel> storedLocally;

    std::optional<NotebookModel> currentNotebook() const override { return current; }
    QCoro::Task<SourceModel> updateLocal(SourceModel source) override
    {
        storedLocally.append(source);
        co_return source;
    }
    // The order matters to the page: the source is stored first, then notebook and source become
    // current, and only then does the recorder start. A refused recorder gives none although the
    // source already exists on the server, and the page has to treat that as a failed start.
    QCoro::Task<std::optional<SourceModel>> handleCreateSource(
        NotebookModel notebook, SourceModel source, bool, WCancelTokenPtr cancelToken) override
    {
        // Set before the wait on hold, so a test can see that the road was reached while it is
        // still held there.
        entered = true;
        if (hold)
            co_await hold->future();
        QCoro::Task<SourceModel> creating = testsupport::createSourceOnServer(notebook, source, cancelToken);
        const SourceModel stored = co_await creating;
        current = notebook;
        setSelectedAudioSource(stored);
        RecordProvider::StartOptions start;
        // Notebook 12 and source 34 give the id "12_34" and the file "12_34.m4a" in audioDir.
        start.id = QStringLiteral("%1_%2").arg(notebook.id.value_or(0)).arg(stored.id.value_or(0));
        start.path = audioDir + QStringLiteral("/") + start.id + QStringLiteral(".m4a");
        // Only a payload with is_live set to true starts the transcription; a missing payload or a
        // missing flag counts as not live.
        start.startTranscribe = stored.payload && stored.payload->is_live.value_or(false);
        QCoro::Task<bool> starting = provider->start(std::move(start));
        if (!co_await starting)
            co_return std::nullopt;
        co_return stored;
    }
};

SourceModel recPageSource(bool live)
{
    SourceModel source;
    source.type = QStringLiteral("audio2");
    source.title = QStringLiteral("Lecture");
    // The payload is made for both kinds, so the live flag is present and false rather than absent
    // when the source is not live.
    source.payload = SourceModel::Payload {};
    source.payload->is_live = live;
    return source;
}

QStringList recPageLabels(RecordPage* page)
{
    QStringList labels;
    for (RecordPillButton* button : page->controls()->bar()->buttons())
        labels.append(button->label());
    return labels;
}

class RecordPageTest : public RecordingViewsTest {
protected:
    void SetUp() override
    {
        RecordingViewsTest::SetUp();
        // The reset comes before this fixture's own services are set, as it would otherwise remove
        // them again.
        Services::resetForTests();
        road = std::make_shared<RecordPageRoad>();
        road->provider = provider.get();
        road->audioDir = dir.filePath(QStringLiteral("audios"));
        // The recordings' paths point into this directory, so it is made before any start.
        QDir().mkpath(road->audioDir);
        Services::set<SourceServices>(road);
        // The page creates its notebook in a small store on the stand-in server.
        Services::set<NotebookServices>(std::make_shared<testsupport::FakeNotebookStore>());
        // The recorder is asked to check its inputs, as the remote configuration says by default.
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), Json::object()));
        config = std::make_unique<WConfigProvider>();
        WKeys::instance().mount(config.get());
        // open() adds the page through ui.page->layout(), which would be null without this.
        auto* column = new QVBoxLayout(ui.page);
        column->setContentsMargins(0, 0, 0, 0);
    }

    void TearDown() override
    {
        // The page goes first because it works with a bare pointer to the provider. Tests that
        // have already deleted it leave the QPointer null, and deleting null does nothing.
        delete page.data();
        WLoadingUtils::dismiss();
        settle();
        // A start still waiting on hold is let through, so its coroutine can end instead of
        // staying suspended.
        if (road->hold)
            road->hold->complete();
        Services::resetForTests();
        RecordingViewsTest::TearDown();
    }

    RecordPage* open(std::optional<SourceModel> source, bool startRecord = false)
    {
        // The callback notes each notebook the page reports as created. The cancelled and refused
        // starts rely on this list staying empty.
        page = new RecordPage(std::move(source), startRecord,
            [this](const NotebookModel& notebook) { created.append(notebook); }, provider.get());
        // Adding the page to the layout gives it ui.page as its parent, so the page member only
        // tracks it.
        ui.page->layout()->addWidget(page);
        ui.page->show();
        settle();
        return page;
    }

    // Runs Start and lets the recorder's first events through.
    void start()
    {
        auto flow = testsupport::watch(page->_handleStart());
        ASSERT_TRUE(tickUntil([&] { return flow->done; }));
        // The flow can be done before the recorder's state event has come, hence the second wait.
        // Its result is not checked here; tests that need a running recorder assert it themselves.
        tickUntil([&] { return provider->isRecord(); });
    }

    static std::optional<QString> toast()
    {
        const auto request = WLoadingOverlay::instance().currentRequest();
        // A loading indicator uses the same overlay, so a request of another kind counts as no
        // toast.
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    QList<qint64> deletedNotebookIds() const
    {
        QList<qint64> ids;
        for (const auto& request : server.requests())
            if (request.method == QLatin1String("DELETE") && request.path.startsWith(QStringLiteral("/rest/zub_notebook/")))
                ids.append(request.path.section(QLatin1Char('/'), -1).toLongLong());
        return ids;
    }

    int posts(const QString& path) const { return server.count(path, QStringLiteral("POST")); }

    WIosAlertView* alert()
    {
        // Events are run first so that a dialog opened by the last step is already on top. The
        // result is null when the top route is not an alert.
        settle();
        return ui.top<WIosAlertView>();
    }

    void segment(qint64 startMs, const QString& text)
    {
        AudioTranscript result;
        result.start_ms = startMs;
        result.content = text;
        // Needs a transcription that has already been asked for, as last() on an empty list is
        // invalid. Callers therefore wait for hasTranscribeSink() first.
        transcriber->requests.last().onTranscript(result);
        settle();
    }

    std::shared_ptr<RecordPageRoad> road;
    // Becomes null when the page is deleted, which several tests do halfway through.
    QPointer<RecordPage> page;
    QList<NotebookModel> created;
};

} // namespace

TEST_F(RecordPageTest, SetupShowsOnlyStartAndTheSwitchUntilStartCreatesTheNotebookAndTheSource)
{
    QStringList added;
    const QMetaObject::Connection listening
        = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::addedNotebook,
            [&added](const NotebookModel& notebook) { added.append(notebook.title.value_or(QString())); });
    open(recPageSource(true));
    EXPECT_EQ(page->mode(), RecordPage::Mode::setup);
    EXPECT_NE(page->liveSwitch(), nullptr);
    EXPECT_EQ(recPageLabels(page), QStringList { QStringLiteral("Start") });
    EXPECT_FALSE(page->shareButton()->isVisible());
    EXPECT_TRUE(page->bodyTexts().contains(QStringLiteral("- ") + wTr(Msg::sheetRecordPleaseSpeakSlowly)));

    // The switch flips the payload and stays.
    page->_handleToggleLive();
    EXPECT_FALSE(page->isLive());
    // The second toggle turns live back on, so the start below is a live one.
    page->_handleToggleLive();
    EXPECT_TRUE(page->isLive());

    start();
    EXPECT_EQ(posts(QStringLiteral("/rest/zub_notebook")), 1);
    EXPECT_EQ(posts(QStringLiteral("/rest/zub_source")), 1);
    EXPECT_EQ(added, QStringList { QStringLiteral("Lecture") });
    ASSERT_EQ(created.size(), 1);
    EXPECT_FALSE(page->isSetup());
    ASSERT_TRUE(page->source());
    // The source must carry the id of the notebook that was created for it a moment earlier.
    EXPECT_EQ(page->source()->nid, created.first().id);
    EXPECT_EQ(page->mode(), RecordPage::Mode::live);
    EXPECT_EQ(page->liveSwitch(), nullptr);
    EXPECT_NE(page->roughNotesButton(), nullptr);
    EXPECT_TRUE(page->shareButton()->isVisibleTo(page));
    // The bar does not have its new buttons the moment the start is done, so the test ticks until
    // Pause and Stop have taken the place of Start.
    ASSERT_TRUE(tickUntil([&] { return recPageLabels(page).size() == 2; }));
    EXPECT_EQ(recPageLabels(page), (QStringList { QStringLiteral("Pause"), QStringLiteral("Stop") }));

    // Segments of the live transcription reach the view; the page rebuilds on the clock.
    ASSERT_TRUE(tickUntil([&] { return provider->hasTranscribeSink(); }));
    segment(1000, QStringLiteral("Hello there"));
    ASSERT_NE(page->transcript(), nullptr);
    EXPECT_EQ(page->transcript()->model()->rowCount(), 1);
    const int rebuilds = page->rebuildCount();
    WUiClock::instance().advance(600);
    settle();
    EXPECT_GT(page->rebuildCount(), rebuilds);
    // The lambda writes to the local list while the emitter is a singleton that outlives the test,
    // so the connection is ended before the list goes.
    QObject::disconnect(listening);
}

TEST_F(RecordPageTest, StartRecordStartsAfterTheFirstFrame)
{
    // No test code calls the start handler here. With startRecord set, the page does it by itself
    // once ticks come.
    open(recPageSource(false), true);
    ASSERT_TRUE(tickUntil([&] { return !page->isSetup() && provider->isRecord(); }));
    EXPECT_EQ(page->mode(), RecordPage::Mode::notLive);
    EXPECT_EQ(posts(QStringLiteral("/rest/zub_notebook")), 1);
}

TEST_F(RecordPageTest, DoneStopsALongEnoughRecordingAndAsksAboutAShortOne)
{
    struct Case {
        const char* name;
        double seconds;
        const char* answer; // none: no question expected; "" closes the dialog
        const char* expected;
    };
    // A recording of 2.0 s stops without a question and one of 1.5 s asks, so the limit lies above
    // 1.5 s and no higher than 2.0 s.
    const QList<Case> cases {
        { "2.0 s stops at once", 2.0, nullptr, "stop" },
        { "1.5 s, continue resumes", 1.5, "Continue", "record" },
        { "1.5 s, not now stops", 1.5, "Not now", "stop" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(recPageSource(false));
        start();
        ASSERT_TRUE(provider->isRecord());
        recorder->setDuration(c.seconds);
        auto flow = testsupport::watch(page->_handleTapDone());
        // Ends on whichever comes first, the finished flow or the question, as only the short
        // recordings ask.
        tickUntil([&] { return flow->done || alert() != nullptr; });
        WIosAlertView* question = alert();
        if (!c.answer) {
            EXPECT_EQ(question, nullptr);
        } else {
            ASSERT_NE(question, nullptr);
            // The recording is paused while the question stands, so "Continue" has to resume it
            // and nothing is added in the meantime.
            EXPECT_TRUE(provider->isPaused());
            alertButton(question, QString::fromLatin1(c.answer))->click();
        }
        ASSERT_TRUE(tickUntil([&] { return flow->done && provider->state() == QLatin1String(c.expected); }));
        // Only the "Continue" case is still recording here. It is stopped so that the provider can
        // be destroyed and the next case starts afresh.
        if (provider->isRecord())
            ticking(provider->stop());
        provider->destroy();
        delete page.data();
        settle();
    }
}

TEST_F(RecordPageTest, DoneOnAPageGoneByThenAsksNothingAndStaysPaused)
{
    open(recPageSource(false));
    start();
    recorder->setDuration(1.5);
    // The flow is started but not waited for, so it is still under way when the page is deleted.
    // At 1.5 s it would otherwise ask.
    auto flow = testsupport::watch(page->_handleTapDone());
    // The page closes while the recorder pauses.
    delete page.data();
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    EXPECT_EQ(alert(), nullptr);
    // With nobody left to answer, the recording is neither resumed nor stopped.
    EXPECT_TRUE(provider->isPaused());
}

TEST_F(RecordPageTest, ACancelledStartDeletesOnlyANotebookThatExists)
{
    // The overlay of the window the page lives in.
    std::unique_ptr<QWidget> overlayRoot(WLoadingUtils::init()(new QWidget));
    overlayRoot->setAttribute(Qt::WA_DontShowOnScreen, true);
    overlayRoot->show();
    // Before the notebook has answered: nothing to delete, no further request.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_notebook"), testserver::Scripted::delay(60000));
    open(recPageSource(true));
    auto flow = testsupport::watch(page->_handleStart());
    auto loading = [] {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return loading() != nullptr; }));
    // The cancel button appears only after a delay on the clock, so this wait has to tick.
    ASSERT_TRUE(tickUntil([&] { return loading() && loading()->cancelButton()->isVisible(); }));
    loading()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(toast(), QStringLiteral("Cancelled"));
    settle();
    EXPECT_TRUE(deletedNotebookIds().isEmpty());
    EXPECT_EQ(posts(QStringLiteral("/rest/zub_source")), 0);
    EXPECT_TRUE(page->isSetup());
    // Without this, the second start would also wait for the delayed notebook and never reach the
    // road.
    server.clearScripts();

    // After it: the notebook goes again.
    road->hold.emplace();
    auto second = testsupport::watch(page->_handleStart());
    // The notebook exists once the Start reaches the road; the overlay's cancel comes 8 s later.
    ASSERT_TRUE(waitUntil([&] { return road->entered && loading(); }));
    ASSERT_TRUE(tickUntil([&] { return loading() && loading()->cancelButton()->isVisible(); }));
    loading()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return second->done && deletedNotebookIds().size() == 1; }));
    EXPECT_TRUE(page->isSetup());
    // The page reports a notebook only after a start that succeeded, so the cancelled one is
    // deleted without having been announced.
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(RecordPageTest, AStartTheRecorderRefusesLeavesThePageInSetupWithoutTheNotebook)
{
    // No audio input: the information dialog.
    recorder->hasInputs = false;
    open(recPageSource(false));
    auto flow = testsupport::watch(page->_handleStart());
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    // The notebook is created before the recorder is asked, so even a start that fails for lack of
    // an input has one to delete.
    ASSERT_TRUE(waitUntil([&] { return deletedNotebookIds().size() == 1; }));
    WIosAlertView* info = alert();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(page->isSetup());
    // The dialog is closed so that the second half begins with the page on top.
    info->buttons().first()->click();
    settle();

    // The microphone refused: no source comes back, which counts as a failed Start.
    recorder->hasInputs = true;
    recorder->permission = false;
    const std::optional<SourceModel> before = page->source();
    auto refused = testsupport::watch(page->_handleStart());
    ASSERT_TRUE(tickUntil([&] { return refused->done; }));
    // The log runs through the whole test, so two means one more deletion for this second start.
    ASSERT_TRUE(waitUntil([&] { return deletedNotebookIds().size() == 2; }));
    EXPECT_EQ(toast(), wTr(Msg::messageTmpError));
    EXPECT_TRUE(page->isSetup());
    // A failed start must leave the page's source as it was, without the notebook id or anything
    // else of the attempt, so that Start can be used again.
    EXPECT_EQ(page->source(), before);
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(RecordPageTest, AnEmptyLiveTranscriptShowsTheHintOnlyAfterTheDelay)
{
    open(recPageSource(true));
    start();
    ASSERT_EQ(page->mode(), RecordPage::Mode::live);
    // Paused, the recorded time holds still while the clock moves on.
    ticking(provider->pause());
    // The limit is strict: at exactly 10.0 s there is no hint, at 10.1 s there is.
    for (const auto& [seconds, hint] : { std::pair { 10.0, false }, std::pair { 10.1, true } }) {
        recorder->setDuration(seconds);
        // The new duration reaches the page through a state event, and the 600 ms advance then
        // makes it rebuild with that value.
        recorder->sendStateEvent();
        settle();
        WUiClock::instance().advance(600);
        settle();
        EXPECT_EQ(page->showsNoTranscriptHint(), hint) << seconds;
    }
    EXPECT_TRUE(page->bodyTexts().contains(wTr(Msg::sheetRecordNoTranscriptYet)));
}

TEST_F(RecordPageTest, SavedSettingsReachThePayloadThePreferencesAndTheTranslation)
{
    // With a translation language the live sheet starts from exactly the page's map.
    SourceModel source = recPageSource(true);
    // Without a language of its own the sheet could fill one in, and an unchanged submit would
    // then look like a change.
    source.payload->translated_lang = WLocaleUtilsExtension::getStartAwsLanguage();
    open(source);
    start();
    const QVariantMap given = page->currentSettings();
    EXPECT_EQ(given.value(QStringLiteral("backup")), false);
    EXPECT_EQ(given.value(QStringLiteral("translatable")), false);

    // Left without saving, or saved unchanged: nothing is stored.
    {
        auto flow = testsupport::watch(page->_handleTapSettings());
        auto* sheet = ui.top<RecordSettingsSheetBase>();
        ASSERT_NE(sheet, nullptr);
        sheet->handleSubmit();
        ASSERT_TRUE(tickUntil([&] { return flow->done; }));
        EXPECT_TRUE(road->storedLocally.isEmpty());
        // False here means that no value is stored at all, not that false was stored.
        EXPECT_FALSE(WStorageUtils::getBool(QStringLiteral("mix_with_others")));
    }

    auto flow = testsupport::watch(page->_handleTapSettings());
    auto* sheet = ui.top<RecordSettingsSheetBase>();
    ASSERT_NE(sheet, nullptr);
    sheet->handleTap(QStringLiteral("show_speaker_label"));
    sheet->handleTap(QStringLiteral("translatable"));
    settle();
    sheet->handleTap(QStringLiteral("mix_with_others"));
    sheet->handleSubmit();
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    // Three settings changed, but they are saved together in one local update.
    ASSERT_EQ(road->storedLocally.size(), 1);
    ASSERT_TRUE(page->source()->payload);
    EXPECT_EQ(page->source()->payload->show_speaker_label, true);
    EXPECT_EQ(page->source()->payload->translatable, true);
    EXPECT_EQ(page->source()->payload->mix_with_others, true);
    // The new setting also reaches the translation of the running recording, not only the stored
    // payload.
    EXPECT_TRUE(provider->liveTranscript().translation().translatable());
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("mix_with_others")), true);
    // Backup and continuous kept their values, so they were not written.
    EXPECT_FALSE(WStorageUtils::getBool(QStringLiteral("backup")));
    EXPECT_FALSE(WStorageUtils::getString(QStringLiteral("last_transcript_lang")));
}

TEST_F(RecordPageTest, WithoutASourceEveryActionThatNeedsOneDoesNothing)
{
    open(std::nullopt);
    EXPECT_EQ(page->mode(), RecordPage::Mode::notLive);
    EXPECT_TRUE(page->bodyTexts().contains(QStringLiteral("- ") + wTr(Msg::sheetRecordPleaseSpeakSlowly)));
    // An unchanged route count at the end shows that none of the calls below opened a sheet or a
    // dialog.
    const int routes = ui.routeCount();
    auto flow = testsupport::watch(page->_handleStart());
    ASSERT_TRUE(tickUntil([&] { return flow->done; }));
    auto settings = testsupport::watch(page->_handleTapSettings());
    ASSERT_TRUE(tickUntil([&] { return settings->done; }));
    page->_handleToggleLive();
    page->_handleTapShare();
    page->_handleRoughNote(); // no current notebook either
    settle();
    EXPECT_EQ(ui.routeCount(), routes);
    EXPECT_EQ(posts(QStringLiteral("/rest/zub_notebook")), 0);
}

TEST_F(RecordPageTest, RoughNotesOpenOverTheCurrentNotebook)
{
    open(recPageSource(false));
    start();
    page->_handleRoughNote();
    settle();
    auto* sheet = ui.top<RoughNotesSheet>();
    ASSERT_NE(sheet, nullptr);
    // The notes are kept under the notebook's id, so notebook 12 uses "zub_rough_12" and two
    // notebooks never share them. road->current was set by the start.
    EXPECT_EQ(RoughNotesSheet::storageKey(*road->current), QStringLiteral("zub_rough_%1").arg(*road->current->id));
}

TEST_F(RecordPageTest, SnapshotsOfSetupRecordingAndPaused)
{
    const QSize size(720, 640);
    for (const bool dark : { false, true }) {
        // The switcher is held for the whole round, so every picture in it is taken in the same
        // mode.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        ui.openNavigator(size);
        // openNavigator gives a new ui.page, which lacks the layout made in SetUp, and open()
        // needs one.
        ui.page->setLayout(new QVBoxLayout);
        ui.page->layout()->setContentsMargins(0, 0, 0, 0);
        const QString suffix = dark ? QStringLiteral(".dark") : QStringLiteral(".light");
        open(recPageSource(true));
        EXPECT_FALSE(testsupport::writeSnapshot(ui.navigator.get(), QStringLiteral("record_page_setup") + suffix, size).isNull());
        start();
        ASSERT_TRUE(tickUntil([&] { return provider->hasTranscribeSink(); }));
        segment(1000, QStringLiteral("Good morning, everyone. Today we look at how tides form."));
        segment(9000, QStringLiteral("The moon pulls the water on the near side a little harder than the Earth itself."));
        // The duration is set by hand so that the time shown in the pictures is the same on every
        // run.
        recorder->setDuration(14.2);
        WUiClock::instance().advance(600);
        settle();
        EXPECT_FALSE(testsupport::writeSnapshot(ui.navigator.get(), QStringLiteral("record_page_recording") + suffix, size).isNull());
        ticking(provider->pause());
        WUiClock::instance().advance(600);
        settle();
        EXPECT_FALSE(testsupport::writeSnapshot(ui.navigator.get(), QStringLiteral("record_page_paused") + suffix, size).isNull());
        // The provider is shared by both rounds, so the recording is ended and cleared before the
        // next page is opened.
        ticking(provider->stop());
        provider->destroy();
        delete page.data();
        settle();
    }
}

TEST_F(RecordPageTest, ARecogniserOutOfReachIsSaidAtOnceAndTheNoticeGoesWhenOneAnswers)
{
    // Set before the start, so that already the first attempt to open the transcription fails.
    transcriber->mode = FakeTranscriber::Mode::Fail;
    open(recPageSource(true));
    start();
    ASSERT_EQ(page->mode(), RecordPage::Mode::live);
    ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == 1; }));
    settle();
    EXPECT_TRUE(page->showsLiveUnavailable());
    ASSERT_NE(page->liveUnavailableNotice(), nullptr);
    EXPECT_TRUE(page->liveUnavailableNotice()->isVisibleTo(page));
    EXPECT_TRUE(page->bodyTexts().contains(wTr(Msg::sheetRecordLiveTranscriptionUnavailable)));
    EXPECT_TRUE(provider->isRecord()) << "the audio goes on";

    // Past the hint's delay the notice still says why: the hint's advice would not help.
    recorder->setDuration(12);
    recorder->sendStateEvent();
    WUiClock::instance().advance(600);
    settle();
    EXPECT_FALSE(page->showsNoTranscriptHint());
    EXPECT_TRUE(page->showsLiveUnavailable());

    // The retry finds a recogniser: the notice goes.
    transcriber->mode = FakeTranscriber::Mode::Open;
    ASSERT_TRUE(tickUntil([&] { return provider->hasTranscribeSink(); }));
    settle();
    EXPECT_FALSE(page->showsLiveUnavailable());
    // The notice widget is kept and only hidden, so the pointer is still there to ask.
    EXPECT_FALSE(page->liveUnavailableNotice()->isVisibleTo(page));
}

TEST_F(RecordPageTest, SnapshotsOfARecogniserOutOfReach)
{
    const QSize size(720, 640);
    transcriber->mode = FakeTranscriber::Mode::Fail;
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        ui.openNavigator(size);
        ui.page->setLayout(new QVBoxLayout);
        ui.page->layout()->setContentsMargins(0, 0, 0, 0);
        // The transcriber counts across both rounds, so the second round has to wait for more than
        // the count it began with and not for a fixed number.
        const int attempts = transcriber->attempts;
        open(recPageSource(true));
        start();
        ASSERT_TRUE(waitUntil([&] { return transcriber->attempts > attempts; }));
        recorder->setDuration(14.2);
        WUiClock::instance().advance(600);
        settle();
        const QString name = QStringLiteral("record_page_live_unavailable")
            + (dark ? QStringLiteral(".dark") : QStringLiteral(".light"));
        const QImage shot = testsupport::writeSnapshot(ui.navigator.get(), name, size);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(page->showsLiveUnavailable());

        // The notice: a tinted box of the theme's orange under the rough-notes row, across the
        // body's column, its title in the text colour and its description fainter.
        const RecordPage::NoticeLook look = RecordPage::noticeLook();
        EXPECT_EQ(look.fill, myColorTheme().orange.withOpacity(0.14));
        EXPECT_EQ(look.title, myColorTheme().text);
        EXPECT_EQ(look.description, myColorTheme().text.withOpacity(0.7));
        QWidget* notice = page->liveUnavailableNotice();
        ASSERT_NE(notice, nullptr);
        // The rectangles are mapped to the page, as the widgets may have different parents and
        // their own positions could not be compared.
        const QRect box(notice->mapTo(page, QPoint(0, 0)), notice->size());
        const QRect rough(page->roughNotesButton()->mapTo(page, QPoint(0, 0)), page->roughNotesButton()->size());
        const QRect transcript(page->transcript()->mapTo(page, QPoint(0, 0)), page->transcript()->size());
        EXPECT_GT(box.top(), rough.bottom());
        EXPECT_LT(box.bottom(), transcript.top());
        EXPECT_EQ(box.left(), rough.left());
        EXPECT_EQ(box.width(), transcript.width());
        // Painted: inside the box the fill lies over what is beside it.
        const QPoint at = notice->mapTo(ui.navigator.get(), QPoint(notice->width() / 2, 4));
        const QColor inside = shot.pixelColor(at);
        const QColor beside = shot.pixelColor(notice->mapTo(ui.navigator.get(), QPoint(-4, 4)));
        const QColor fill = look.fill.toQColor();
        // Plain alpha blending for one channel: with a fill of 255 at 0.14 over a background of
        // 100, 35.7 + 86 gives 122. The tolerance of 2 leaves room for rounding in the painter.
        const auto blended
            = [&](int over, int under) { return qRound(fill.alphaF() * over + (1 - fill.alphaF()) * under); };
        EXPECT_NEAR(inside.red(), blended(fill.red(), beside.red()), 2);
        EXPECT_NEAR(inside.green(), blended(fill.green(), beside.green()), 2);
        EXPECT_NEAR(inside.blue(), blended(fill.blue(), beside.blue()), 2);
        QStringList texts;
        for (const WText* text : notice->findChildren<WText*>())
            texts.append(text->text());
        // The whole list is compared, so the notice must hold exactly these two texts, the title
        // before the description.
        EXPECT_EQ(texts,
            (QStringList { wTr(Msg::sheetRecordLiveTranscriptionUnavailable),
                wTr(Msg::sheetRecordLiveTranscriptionUnavailableDesc) }));

        ticking(provider->stop());
        provider->destroy();
        delete page.data();
        // The failed start's wait before its retry ends with nothing to retry.
        WUiClock::instance().advance(5000);
        settle();
    }
}
