// The quiz and flash-card road against the stand-in server: the options sheet or the template's
// options, the request, the note stored before its page opens, failures, and the asking page
// closed while the cards are made.
#include "notes/note_media_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "outputs/outputs_services_impl.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_custom_sheet.h"
#include "outputs/study/quiz_page.h"
#include "outputs/study/quiz_page_mixin.h"
#include "shell/w_event_emitter_extension.h"

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

class StudyRoadTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
        // The emitter is a singleton that outlives the fixture, and the lambda captures this with
        // no context object, so Qt would not drop the connection by itself. TearDown has to, or a
        // later signal would write into a destroyed list.
        addedWatch = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::addedNote,
            [this](const NoteModel& note) { added.append(note); });
    }
    void TearDown() override
    {
        QObject::disconnect(addedWatch);
        NoteMediaFixture::TearDown();
    }

    static NoteModel prepared() { return noteOf(R"({"nid":5})"); }
    // The request note creation built, as it hands it over.
    static OutputRequest request(const char* type, bool askOptions, std::optional<QString> language = std::nullopt,
        std::optional<QString> input = std::nullopt)
    {
        // The empty type is filled in on the next line. The body is shared and const, so copies of
        // a request, such as those made from the case table below, read the same JSON.
        Json body = Json::parse(R"({"v":3,"type":"","sources":[71],"notes":[],"nid":5,"link":true})");
        body["type"] = type;
        return OutputRequest { .body = std::make_shared<const Json>(std::move(body)),
            .askOptions = askOptions,
            .language = std::move(language),
            .input = std::move(input) };
    }
    // Creation shows the overlay before it hands over.
    QCoro::Task<void> create(QWidget* page, OutputKind kind, OutputRequest given)
    {
        // Starting with the overlay up gives the later isShowing checks their meaning: they hold
        // only if the road took it down.
        WLoadingUtils::showLoadingWithDetails();
        return Services::get<OutputServices>().create(page, kind, prepared(), notebook(5), std::move(given));
    }
    QuizCustomSheet* sheet()
    {
        QuizCustomSheet* view = nullptr;
        // The clock steps 16 per poll so that anything timed by it moves on while the sheet is
        // looked for. If the wait runs out, view stays null, which callers must check before use.
        waitUntil([&] {
            WUiClock::instance().advance(16);
            view = navigator->findChild<QuizCustomSheet*>();
            return view != nullptr;
        });
        return view;
    }
    template <typename Page> Page* openedPage()
    {
        Page* page = nullptr;
        waitUntil([&] {
            WUiClock::instance().advance(16);
            page = navigator->findChild<Page*>();
            return page != nullptr;
        });
        return page;
    }
    Json sent() const { return server.last("/rest/zub_quiz", "POST").json; }

    QList<NoteModel> added;
    QMetaObject::Connection addedWatch;
};

} // namespace

TEST_F(StudyRoadTest, TheSheetsOptionsGoWithTheRequestAndTheNoteIsStoredBeforeItsPageOpens)
{
    // Watched, not awaited: the task ends after submit, which the test itself has to call further
    // down.
    auto creating = testsupport::watch(create(host, OutputKind::quiz, request("quiz", true, QStringLiteral("fr-FR"))));
    QuizCustomSheet* options = sheet();
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->isQuiz());
    // The overlay makes way for the sheet.
    EXPECT_FALSE(WLoadingUtils::isShowing());
    // data() gives read-only access, so the count is written straight into the options instead of
    // through the sheet's controls. It is text, and goes out as the string "6".
    QuizCustomOptions& data = const_cast<QuizCustomOptions&>(options->data());
    data.count = QStringLiteral("6");
    // The surrounding blanks must be gone from the request: " Only the membranes " is expected
    // below as "Only the membranes".
    options->document()->setPlainText(QStringLiteral(" Only the membranes "));
    options->submit();
    ASSERT_TRUE(waitUntil([&] { return creating->done; }));

    ASSERT_EQ(server.count("/rest/zub_quiz", "POST"), 1);
    Json expected = Json::parse(R"({"v":3,"type":"quiz","sources":[71],"notes":[],"nid":5,"link":true})");
    // The language is not set on the sheet by this test; fr-FR comes from the handed-over request,
    // while count and input come from the sheet.
    expected["config"] = { { "count", "6" }, { "language", "fr-FR" }, { "input", "Only the membranes" } };
    // The request as handed over, with the options added (the client's own keys follow).
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(sent().value(key, Json("<absent>")), value) << key;
    // The loop above accepts extra keys, so a key that must be missing needs a check of its own.
    EXPECT_FALSE(sent().contains("content"));

    ASSERT_EQ(added.size(), 1);
    NoteModel stored = added.first();
    EXPECT_TRUE(NME::isQuiz(stored));
    EXPECT_EQ(NME::lazyQuizList(stored).size(), 6);
    EXPECT_EQ(stored.title, NME::detailsDisplayTitle(stored));
    EXPECT_TRUE(provider->getItemByKey(NoteProvider::storeKey(stored)).has_value());
    QuizPage* page = openedPage<QuizPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->mixin()->isLoaded(); }));
    EXPECT_EQ(page->mixin()->currentItem().key, stored.key);
    EXPECT_EQ(page->mixin()->deckSize(), 6);
    EXPECT_FALSE(WLoadingUtils::isShowing());

    // Dismissing the sheet ends the road quietly: nothing sent, stored or shown.
    server.clearLog();
    auto dismissed = testsupport::watch(create(host, OutputKind::flash, request("flash", true)));
    QuizCustomSheet* again = nullptr;
    // The first sheet may still be in the tree while it closes, so the type decides: a quiz sheet
    // leaves again as it was, and the flash sheet is the one picked up.
    ASSERT_TRUE(waitUntil([&] {
        WUiClock::instance().advance(16);
        for (QuizCustomSheet* found : navigator->findChildren<QuizCustomSheet*>())
            again = found->isQuiz() ? again : found;
        return again != nullptr;
    }));
    WNavigatorUtils::safePop(again);
    ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
    EXPECT_EQ(server.count("/rest/zub_quiz", "POST"), 0);
    EXPECT_EQ(added.size(), 1);
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

TEST_F(StudyRoadTest, WithoutTheSheetATemplatesOptionsAreSentAndAFailureIsAToast)
{
    // An optional holding an empty string and one holding nothing must both give an empty config:
    // a blank template option is left out, not sent as "".
    const struct {
        const char* name;
        OutputKind kind;
        OutputRequest given;
        Json config;
    } cases[] = {
        { "template options", OutputKind::flash,
            request("flash", false, QStringLiteral("de-DE"), QStringLiteral("Chapter one")),
            { { "language", "de-DE" }, { "input", "Chapter one" } } },
        { "empty template options", OutputKind::quiz, request("quiz", false, QString(), QString()), Json::object() },
        { "no template", OutputKind::quiz, request("quiz", false), Json::object() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        added.clear();
        await(create(host, c.kind, c.given));
        // at() needs the key to be there, so with no options an empty config object is still sent.
        EXPECT_EQ(sent().at("config"), c.config);
        EXPECT_EQ(sent().at("type"), c.kind == OutputKind::quiz ? "quiz" : "flash");
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(NME::isFlash(added.first()), c.kind == OutputKind::flash);
        EXPECT_FALSE(WLoadingUtils::isShowing());
    }
    EXPECT_TRUE(openedPage<FlashPage>());

    server.script("POST", "/rest/zub_quiz", Scripted::apiError(7, "No quiz today"));
    // The cases above store notes too, so the counts before and after are compared instead of
    // expecting an empty store.
    const qsizetype before = provider->list().size();
    added.clear();
    await(create(host, OutputKind::quiz, request("quiz", false)));
    EXPECT_TRUE(toastShown(QStringLiteral("No quiz today")));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(provider->list().size(), before);
}

TEST_F(StudyRoadTest, ClosingTheAskingPageWhileTheCardsAreMadeStillStoresThem)
{
    auto* page = new QLabel(QStringLiteral("notebook"), host);
    // Holding the reply fixes the moment: the request stays open until releaseHeld, so the page is
    // sure to go while the cards are being made.
    server.script("POST", "/rest/zub_quiz", Scripted::hold());
    auto creating = testsupport::watch(create(page, OutputKind::flash, request("flash", false)));
    // Without this wait the page could be deleted before the request is sent, which is another
    // situation.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_quiz", "POST") == 1; }));
    EXPECT_TRUE(WLoadingUtils::isShowing());

    // Deleted at once rather than with deleteLater, so the pointer create was given dangles from
    // here on and the road must not use it.
    delete page;
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return creating->done; }));
    EXPECT_FALSE(creating->failure);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(NME::isFlash(added.first()));
    EXPECT_TRUE(provider->getItemByKey(NoteProvider::storeKey(added.first())).has_value());
    EXPECT_FALSE(WLoadingUtils::isShowing());
    // With its page gone the deck opens over the app's navigator.
    FlashPage* opened = openedPage<FlashPage>();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->mixin()->currentItem().key, added.first().key);
}
