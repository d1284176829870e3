/*
 * Follows the creation of a note from a chosen action to its end: a streamed summary page, a to-do
 * list request, or a hand-over to the outputs' services. NoteCreateUtils keeps one running state
 * for the whole process, so a call made while another is running is ignored. On the summary road a
 * creation ends when its page is up, while the stream goes on and stores the note later; the tests
 * therefore wait separately for the page, the socket request and the stored note.
 */
#include "note_generation_fixture.h"
#include "support/services/bare_services.h"

#include "export/view/my_markdown.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "notes/actions/note_mixin.h"
#include "notes/catalog/template_list.h"
#include "notes/create/note_create_utils.h"
#include "notes/pages/clip_summary_sheet.h"
#include "recording/views/wave_views.h"
#include "notes/pages/summary_page.h"
#include "notes/store/template_provider.h"
#include "sources/files/source_files.h"
#include "shell/services/account_services.h"
#include "shell/services/note_services.h"
#include "shell/services/output_services.h"
#include "support/offscreen.h"
#include "support/task_outcome.h"

#include <QFile>
#include <QTest>

using namespace notegentest;

namespace {

// The outputs' roads record what they were handed.
class RecordingOutputs : public testsupport::BareOutputServices {
public:
    // Completes without suspending, so the road is over as soon as it has recorded its input. A
    // note is recorded only when one was handed over, so notes can be shorter than requests.
    QCoro::Task<void> create(
        QWidget*, OutputKind kind, std::optional<NoteModel> note, NotebookModel, OutputRequest request) override
    {
        handed << (kind == OutputKind::podcast ? QStringLiteral("podcast")
                : kind == OutputKind::brainrot ? QStringLiteral("brainrot")
                : kind == OutputKind::quiz     ? QStringLiteral("quiz")
                : kind == OutputKind::flash    ? QStringLiteral("flash")
                                               : QStringLiteral("other"));
        if (note)
            notes << *note;
        requests << std::move(request);
        // Read from inside the road, this shows whether the creation still counts as running while
        // the outputs' services work.
        creatingMeanwhile = NoteCreateUtils::isCreating();
        co_return;
    }
    QStringList handed;
    QList<NoteModel> notes;
    QList<OutputRequest> requests;
    bool creatingMeanwhile = false;
};

class CountingAccount : public testsupport::BareAccountServices {
public:
    QCoro::Task<void> showCustomizeReview(QWidget*) override
    {
        ++shown;
        co_return;
    }
    int shown = 0;
};

class NoteCreateTest : public NoteGenerationFixture {
protected:
    void SetUp() override
    {
        NoteGenerationFixture::SetUp();
        // The running state is static and outlives a test, so it is cleared on both sides of each
        // one.
        NoteCreateUtils::resetForTests();
        outputs = std::make_shared<RecordingOutputs>();
        Services::set<OutputServices>(outputs);
    }
    void TearDown() override
    {
        NoteCreateUtils::resetForTests();
        templates.reset();
        NoteGenerationFixture::TearDown();
    }

    // Dereferences the lookup directly, so the id must exist in the template list.
    static ActionItem catalogue(const char* id) { return *TemplateList::instance().getActionItem(QString::fromUtf8(id)); }

    // Returns a watched task instead of awaiting it, so a test can start a second call or dismiss
    // a sheet while the first is running. The default notebook is the one with id 100 in the
    // expected requests.
    auto create(ActionItem action, bool isAction = false, NotebookModel notebook = openNotebook(),
        std::optional<TemplateModel> template_ = std::nullopt)
    {
        return testsupport::watch(
            NoteCreateUtils::handleCreateNote(host, std::move(action), std::move(notebook), {}, isAction, template_));
    }

    // Null when no summary page is on the navigator. It yields a single page, so a test with two
    // open must tell them apart itself.
    SummaryPage* summaryPage() const { return navigatorView->findChild<SummaryPage*>(); }

    void mountTemplates(const QList<TemplateModel>& list)
    {
        templates = std::make_unique<TemplateProvider>();
        templates->setList(list);
        WKeys::instance().mount(templates.get());
    }

    std::shared_ptr<RecordingOutputs> outputs;
    std::unique_ptr<TemplateProvider> templates;
};

} // namespace

TEST_F(NoteCreateTest, MainRoadStreamsAMeetingNoteStoresItAndItsCardOpensIt)
{
    // Three pieces, then the done mark and the close. They join to Hello brave world$x$, the text
    // looked for on the page, in the request and in the store.
    script(WsScript()
            .data(QStringLiteral("Hello"))
            .data(QStringLiteral(" brave world"))
            .data(QStringLiteral("$x$"))
            .done()
            .closeFrame());
    testsupport::showOffscreen(navigatorView.get(), QSize(900, 700));
    auto creating = create(catalogue("meeting"));
    ASSERT_TRUE(settled(creating));
    EXPECT_FALSE(NoteCreateUtils::isCreating());
    SummaryPage* page = summaryPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->contentState(), QStringLiteral("loading"));

    ASSERT_TRUE(requestArrived());
    const QList<LoggedRequest> exchanges = server.requests(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS"));
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(exchanges.first().queryValue(QStringLiteral("login_id")), QStringLiteral("user-login-12345678"));
    EXPECT_FALSE(exchanges.first().queryValue(QStringLiteral("_l")).isEmpty());
    EXPECT_EQ(exchanges.first().json,
        Json::parse(R"({"v":3,"type":"meeting","sources":[200],"notes":[300],"nid":100,"link":true})"));

    // The pieces in order (the page's caret while they arrive has its own test).
    QString streamed;
    // The connection is made after the creation has started the stream, so early pieces can be
    // missed. That is why the collected text is only required to be the end of the full answer.
    QObject::connect(page->generation(), &SummaryGeneration::pieceAppended, page,
        [&streamed](const QString& piece) { streamed += piece; });
    ASSERT_TRUE(waitUntil([&] { return markdownOf(page)->text() == QStringLiteral("Hello brave world$x$"); }))
        << markdownOf(page)->text().toStdString() << " / " << statusOf(page->generation()->currentItem()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return added.size() == 1; }));
    EXPECT_TRUE(QStringLiteral("Hello brave world$x$").endsWith(streamed));
    ASSERT_TRUE(waitUntil([&] { return page->actions()->findChild<QWidget*>(QStringLiteral("regenerate")) != nullptr; }));

    ASSERT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), 1);
    const Json posted = server.last(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")).json;
    // The answer sits in a JSON object carried as a string in the content field, hence the second
    // parse.
    EXPECT_EQ(Json::parse(posted.value("content", "{}")).value("answer", ""), "Hello brave world$x$");
    // 0x28 is 8 plus 32; both bits must be set, and others are allowed.
    EXPECT_EQ(posted.value("stat", 0) & 0x28, 0x28);
    // The key is the fixture's clock value, and its decimal form is also the store key under which
    // the note is found again.
    EXPECT_EQ(posted.value("key", qint64(0)), nowMs);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(NoteProvider::storeKey(provider->list().first()), QString::number(nowMs));
    EXPECT_EQ(answerOf(provider->list().first()), QStringLiteral("Hello brave world$x$"));
    bool inStore = false;
    for (const NoteModel& note : stored(100))
        inStore = inStore || note.key == nowMs;
    EXPECT_TRUE(inStore);
    ASSERT_TRUE(waitUntil([] { return WStorageUtils::processCount() == 1; }));

    // A new store over the same folders reads it back, and its card opens the page with the text.
    provider.reset();
    provider = std::make_unique<NoteProvider>();
    WKeys::instance().mount(provider.get());
    await(provider->start(openNotebook(), false, true));
    const std::optional<NoteModel> reread = provider->getItemByKey(QString::number(nowMs));
    ASSERT_TRUE(reread);
    EXPECT_EQ(answerOf(*reread), QStringLiteral("Hello brave world$x$"));
    NoteMixin mixin(host);
    auto opening = testsupport::watch(mixin.handleTapNoteCard(*reread, false));
    SummaryPage* opened = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The first page is still a child of the navigator, so it is skipped by address; the page
        // left over is the one the card opened.
        for (SummaryPage* candidate : navigatorView->findChildren<SummaryPage*>()) {
            if (candidate != page)
                opened = candidate;
        }
        return opened && markdownOf(opened)->text() == QStringLiteral("Hello brave world$x$");
    }));
    EXPECT_EQ(opened->contentState(), QStringLiteral("text"));
}

TEST_F(NoteCreateTest, APageClosedMidStreamStillSavesTheNote)
{
    // The pause leaves time to close the page between the two pieces.
    script(WsScript().data(QStringLiteral("Kept ")).pause(30).data(QStringLiteral("anyway")).done());
    testsupport::showOffscreen(navigatorView.get(), QSize(900, 700));
    auto creating = create(catalogue("meeting"));
    ASSERT_TRUE(settled(creating));
    QPointer<SummaryPage> page = summaryPage();
    ASSERT_TRUE(page);
    // Closing only once the item is creating makes sure that the generation is under way when its
    // page goes.
    ASSERT_TRUE(waitUntil([&] { return page->generation()->currentItem().ws_status == QStringLiteral("creating"); }));
    WNavigatorUtils::safePop(host);
    ASSERT_TRUE(pageGone(page));
    ASSERT_TRUE(waitUntil([&] { return added.size() == 1; }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), 1);
    // Both pieces are in the stored answer, so the generation did not depend on its page to
    // finish.
    EXPECT_EQ(answerOf(provider->list().first()), QStringLiteral("Kept anyway"));

    NoteMixin mixin(host);
    auto opening = testsupport::watch(mixin.handleTapNoteCard(provider->list().first(), false));
    ASSERT_TRUE(waitUntil([&] {
        SummaryPage* opened = summaryPage();
        return opened && markdownOf(opened)->text() == QStringLiteral("Kept anyway");
    }));
}

TEST_F(NoteCreateTest, TheToDoRoadStoresItsNoteAndASecondCallMeanwhileIsIgnored)
{
    auto account = std::make_shared<CountingAccount>();
    Services::set<AccountServices>(account);
    // Two quick taps: the second finds the first running.
    auto first = create(TemplateList::instance().todoItem());
    // Started before the first is waited for. It settles too, but the absent socket request shows
    // that its meeting note was dropped, not queued.
    auto second = create(catalogue("meeting"));
    ASSERT_TRUE(settled(first));
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_quiz"), QStringLiteral("POST")), 1);
    EXPECT_EQ(server.count(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")), 0);
    const Json sent = server.last(QStringLiteral("/rest/zub_quiz"), QStringLiteral("POST")).json;
    EXPECT_EQ(sent.value("type", ""), "todo");
    EXPECT_FALSE(sent.contains("config"));
    EXPECT_EQ(added.size(), 1);
    EXPECT_TRUE(NME::isTodo(added.first()));
    EXPECT_TRUE(provider->getItemByKey(NoteProvider::storeKey(added.first())).has_value());
    EXPECT_FALSE(NoteCreateUtils::isCreating());

    // The third finished piece of work brings the app's own review dialog 2 s later.
    await(WStorageUtils::putInt(QStringLiteral("s_process_count"), 2));
    // The count was just set to 2, whatever the earlier creation left, so this one brings it to 3.
    auto todo = create(TemplateList::instance().todoItem());
    ASSERT_TRUE(settled(todo));
    ASSERT_TRUE(waitUntil([] { return WStorageUtils::processCount() == 3; }));
    // The clock is moved by hand: at 1999 ms the dialog is still one short of its 2000, and the
    // single step after it brings it up.
    WUiClock::instance().advance(1999);
    EXPECT_EQ(account->shown, 0);
    WUiClock::instance().advance(1);
    ASSERT_TRUE(waitUntil([&] { return account->shown == 1; }));

    // A failing list request leaves no note behind and lets the next request through.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_quiz"),
        Scripted::apiError(7, QStringLiteral("No list today")));
    const qsizetype before = provider->list().size();
    auto failing = create(TemplateList::instance().todoItem());
    ASSERT_TRUE(settled(failing));
    EXPECT_EQ(provider->list().size(), before);
    EXPECT_FALSE(NoteCreateUtils::isCreating());
}

TEST_F(NoteCreateTest, MediaAndStudyKindsAreHandedToTheirRoads)
{
    for (const char* id : { "podcast", "brainrot" }) {
        ActionItem action;
        action.id = QString::fromUtf8(id);
        action.title = QStringLiteral("Media");
        auto creating = create(action);
        ASSERT_TRUE(settled(creating));
        EXPECT_FALSE(NoteCreateUtils::isCreating());
    }
    EXPECT_EQ(outputs->handed, (QStringList { QStringLiteral("podcast"), QStringLiteral("brainrot") }));
    EXPECT_EQ(outputs->notes.first().nid, 100);

    // Quizzes and flash cards go with the request as built here and the user template's options;
    // the creation stays running until their road ends.
    TemplateModel quizTemplate;
    quizTemplate.id = 41;
    quizTemplate.type = QStringLiteral("quiz");
    quizTemplate.lang = QStringLiteral("fr-FR");
    quizTemplate.content = QStringLiteral("Only chapter two");
    mountTemplates({ quizTemplate });
    // kind is both the expected road and the type in the request body. extra is merged over the
    // common keys, so a case lists just its differences.
    struct Case {
        const char* name;
        ActionItem action;
        bool isAction;
        const char* kind;
        std::optional<QString> language;
        std::optional<QString> input;
        Json extra; // what the request carries beyond the common keys
    };
    const QList<Case> cases = {
        { "quiz from the action sheet", TemplateList::instance().quizItem(), true, "quiz", std::nullopt, std::nullopt,
            Json::object() },
        { "flash cards", TemplateList::instance().flashItem(), false, "flash", std::nullopt, std::nullopt,
            Json::object() },
        { "quiz template", TemplateModelExtension::toActionItem(quizTemplate), false, "quiz", QStringLiteral("fr-FR"),
            QStringLiteral("Only chapter two"), Json({ { "language", "fr-FR" } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputs->handed.clear();
        outputs->requests.clear();
        auto creating = create(c.action, c.isAction);
        ASSERT_TRUE(settled(creating));
        EXPECT_FALSE(NoteCreateUtils::isCreating());
        ASSERT_EQ(outputs->handed, QStringList { QString::fromUtf8(c.kind) });
        EXPECT_TRUE(outputs->creatingMeanwhile);
        const OutputRequest& request = outputs->requests.first();
        EXPECT_EQ(request.askOptions, c.isAction);
        EXPECT_EQ(request.language, c.language);
        EXPECT_EQ(request.input, c.input);
        ASSERT_TRUE(request.body);
        // The comparison takes the whole body, so an unexpected key fails as well. For the quiz
        // template the language goes into both the body and the request, while its text travels
        // only in input.
        Json expected = Json::parse(R"({"v":3,"type":"","sources":[200],"notes":[300],"nid":100,"link":true})");
        expected["type"] = c.kind;
        expected.update(c.extra);
        EXPECT_EQ(*request.body, expected) << request.body->dump();
    }
    // notes sends nothing for them itself.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_quiz"), QStringLiteral("POST")), 0);
}

// The request of each kind of entry and notebook.
TEST_F(NoteCreateTest, RequestTable)
{
    // The template's id and text reappear in the request: 42 gives the type custom_42, and the
    // content becomes the prompt.
    TemplateModel ownTemplate;
    ownTemplate.id = 42;
    ownTemplate.type = QStringLiteral("meeting");
    ownTemplate.content = QStringLiteral("List every owner");
    mountTemplates({ ownTemplate });

    // A local notebook is sent as nid -1 with is_setup, and its share_stat of 2 becomes setup_id
    // 2.
    NotebookModel local = openNotebook();
    local.is_local = true;
    local.share_stat = 2;

    // expected lists only the keys worth checking, so other keys may be present; absent names
    // those that must not be.
    struct Case {
        const char* name;
        ActionItem action;
        NotebookModel notebook;
        QString path;
        Json expected; // the keys checked
        QStringList absent;
    };
    const QList<Case> cases = {
        { "local notebook", catalogue("meeting"), local, QStringLiteral("/ws/zub_summary"),
            Json::parse(R"({"nid":-1,"is_setup":true,"setup_id":2})"), {} },
        { "own template", TemplateModelExtension::toActionItem(ownTemplate), openNotebook(),
            QStringLiteral("/ws/zub_summary"),
            Json::parse(R"({"type":"custom_42","is_customized":true,"prompt":"List every owner","language":null})"),
            { QStringLiteral("clip") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Waiting for one arrival only works with an empty log, or the previous case's request
        // would satisfy it.
        server.clearLog();
        // The socket answers nothing, so the generation stays open until it is stopped by hand
        // below.
        script(WsScript().silence());
        auto creating = create(c.action, false, c.notebook);
        ASSERT_TRUE(settled(creating));
        if (c.path.startsWith(QLatin1String("/ws"))) {
            ASSERT_TRUE(requestArrived(1, c.path));
        }
        const LoggedRequest sent = server.last(c.path);
        ASSERT_FALSE(sent.method.isEmpty());
        // The fallback string keeps a missing key apart from a null one: the own template's
        // language has to be present and null.
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(sent.json.value(key, Json("<absent>")), value) << key;
        for (const QString& key : c.absent)
            EXPECT_FALSE(sent.json.contains(key.toStdString())) << key.toStdString();
        if (SummaryPage* page = summaryPage()) {
            // Stopped before the page is popped, since closing a page alone lets its generation
            // run on. The page is then waited for, so the next case finds its own.
            page->generation()->stopByUser();
            QPointer<SummaryPage> closing(page);
            WNavigatorUtils::safePop(host);
            pageGone(closing);
        }
    }
}

TEST_F(NoteCreateTest, TheClipSheetOffersTheRecordingAndItsDismissalReturnsQuietly)
{
    testsupport::showOffscreen(navigatorView.get(), QSize(900, 700));
    SourceModel audio;
    audio.id = 205;
    audio.nid = 100;
    audio.type = QStringLiteral("audio2");
    SourceModel::Payload payload;
    payload.url = QStringLiteral("https://example.invalid/a.m4a");
    audio.payload = payload;
    await(sources->addToLocal(audio));
    // A copy left on disk by an earlier run could bring up the sheet in the first part, so it is
    // removed first.
    QFile backup(SourceTraits::getLocalBackupM4aPath(audio));
    backup.remove();

    // Duration 0 and only a web address: no sheet.
    script(WsScript().silence());
    auto plain = create(catalogue("meeting"), true);
    ASSERT_TRUE(settled(plain));
    EXPECT_EQ(navigatorView->findChild<ClipSummarySheet*>(), nullptr);
    ASSERT_TRUE(requestArrived());
    EXPECT_FALSE(server.last(QStringLiteral("/ws/zub_summary")).json.contains("clip"));
    summaryPage()->generation()->stopByUser();
    QPointer<SummaryPage> closing(summaryPage());
    WNavigatorUtils::safePop(host);
    ASSERT_TRUE(pageGone(closing));

    // A local copy with a duration: the sheet opens; dismissed, nothing is sent and the next
    // request may start.
    payload.duration = 65;
    // The source holds its own copy of the payload, so the new duration has to be assigned to it
    // again before it is stored under the same id 205.
    audio.payload = payload;
    await(sources->addToLocal(audio));
    // An empty file is enough here: it is closed with nothing written to it, and the sheet still
    // opens.
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.close();
    auto dismissed = create(catalogue("meeting"), true);
    ClipSummarySheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = navigatorView->findChild<ClipSummarySheet*>()) != nullptr; }));
    QPointer<ClipSummarySheet> dismissedSheet(sheet);
    WNavigatorUtils::safePop(sheet);
    ASSERT_TRUE(settled(dismissed));
    ASSERT_TRUE(pageGone(dismissedSheet));
    EXPECT_FALSE(NoteCreateUtils::isCreating());
    EXPECT_EQ(server.count(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")), 1);

    // Continue untouched: the whole recording.
    auto clipped = create(catalogue("meeting"), true);
    // The range can be empty while the sheet is already there, so the test waits for both before
    // dereferencing it.
    ASSERT_TRUE(waitUntil([&] {
        sheet = navigatorView->findChild<ClipSummarySheet*>();
        return sheet && sheet->range();
    }));
    // Taken from the wave form instead of from the stored 65, so the expected range and the clip's
    // end follow the length the sheet works with.
    const double durationMs = double(sheet->waveForm()->durationMs());
    EXPECT_EQ(*sheet->range(), (ClipSummarySheet::Range { 0.0, durationMs }));
    sheet->submit();
    ASSERT_TRUE(settled(clipped));
    // The log still holds the request from the first part, so this one is the second and is read
    // at index 1.
    ASSERT_TRUE(requestArrived(2));
    EXPECT_EQ(server.requests(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")).at(1).json.value("clip", Json()),
        Json::array({ "00:00", WDayUtils::convertMsToTimeline(qint64(durationMs)).toStdString() }));
    summaryPage()->generation()->stopByUser();
    backup.remove();
}
