// The deck behind the quiz and flash-card pages: the stored pins, the order they give, the quiz's
// answer checks and the writes of the pin list.
#include "study_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_event_emitter.h"
#include "kit/w_i18n.h"
#include "support/services/bare_services.h"

#include <QVariantMap>

using namespace studytest;

namespace {

class StudyDeckTest : public StudyFixture { };

// Notebook services that keep what the open notebook page's chat was asked.
class AskedNotebooks : public testsupport::BareNotebookServices {
public:
    void askChat(const QString& message) override { asked << message; }
    QStringList asked;
};

} // namespace

TEST_F(StudyDeckTest, DeckTable)
{
    const NoteModel note = studyNote(31, "quiz");
    const QString key = QuizPageMixin::cacheKey(StudyKind::quiz, note);
    EXPECT_EQ(key, QStringLiteral("quiz_pin_31_1700000000000"));
    struct Case {
        const char* name;
        std::optional<QString> stored; // none: no row
        QList<qint64> pins;
        // The first-candidate shuffle of [0, 2, 3, 5] (or of all six).
        QList<qint64> deck;
    };
    const QList<Case> cases {
        { "pins first, unknown skipped", QStringLiteral("[4,99,1]"), { 4, 99, 1 }, { 4, 1, 2, 3, 5, 0 } },
        { "no row", std::nullopt, {}, { 1, 2, 3, 4, 5, 0 } },
        { "empty row", QString(), {}, { 1, 2, 3, 4, 5, 0 } },
        { "not an array", QStringLiteral(R"({"pins":[1]})"), {}, { 1, 2, 3, 4, 5, 0 } },
        { "not integers", QStringLiteral(R"([1,"x"])"), {}, { 1, 2, 3, 4, 5, 0 } },
        { "not JSON", QStringLiteral("[1,"), {}, { 1, 2, 3, 4, 5, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(WDbExtension::removeCache(db, key));
        if (c.stored)
            putPins(key, *c.stored);
        QuizPageMixin deck(note, quizItems(6));
        await(deck.init());
        EXPECT_TRUE(deck.isLoaded());
        EXPECT_EQ(deck.pins(), c.pins);
        EXPECT_EQ(deck.deckOrder(), c.deck);
        // Copies: the note's own items keep no index.
        EXPECT_EQ(deck.questions().first().question, QStringLiteral("Question %1").arg(c.deck.first()));
    }

    // A failed read counts as no row.
    WDb closed;
    WDb::setInstance(&closed);
    QuizPageMixin unreadable(note, quizItems(6));
    await(unreadable.init());
    EXPECT_TRUE(unreadable.isLoaded());
    EXPECT_TRUE(unreadable.pins().isEmpty());
    EXPECT_EQ(unreadable.deckOrder(), (QList<qint64> { 1, 2, 3, 4, 5, 0 }));
    WDb::setInstance(&db);
}

TEST_F(StudyDeckTest, KeysLocalNotesAndChangedNotes)
{
    // Missing id or time: "null" in its place.
    NoteModel bare;
    EXPECT_EQ(QuizPageMixin::cacheKey(StudyKind::flash, bare), QStringLiteral("flash_pin_null_null"));
    NoteModel noTime = studyNote(8, "flash");
    noTime.updated_time.reset();
    EXPECT_EQ(QuizPageMixin::cacheKey(StudyKind::flash, noTime), QStringLiteral("flash_pin_8_null"));

    // A local note keeps list order; its pins are stored but do not reorder.
    NoteModel local = studyNote(9, "quiz");
    local.is_local = true;
    const QString localKey = QuizPageMixin::cacheKey(StudyKind::quiz, local);
    putPins(localKey, QStringLiteral("[3]"));
    QuizPageMixin localDeck(local, quizItems(4));
    await(localDeck.init());
    EXPECT_EQ(localDeck.deckOrder(), (QList<qint64> { 0, 1, 2, 3 }));
    localDeck.handleToggle(2);
    advance(0);
    ASSERT_EQ(rows(localKey).size(), 1);
    EXPECT_EQ(rows(localKey).first().value, QStringLiteral("[3,2]"));
    EXPECT_EQ(localDeck.deckOrder(), (QList<qint64> { 0, 1, 2, 3 }));

    // A changed note starts with no pins; the old row stays.
    const NoteModel before = studyNote(10, "flash", 1'700'000'000'000);
    putPins(QuizPageMixin::cacheKey(StudyKind::flash, before), QStringLiteral("[1]"));
    const NoteModel after = studyNote(10, "flash", 1'700'000'360'000);
    QuizPageMixin changed(after, flashItems(3));
    await(changed.init());
    EXPECT_TRUE(changed.pins().isEmpty());
    EXPECT_EQ(rows(QuizPageMixin::cacheKey(StudyKind::flash, before)).size(), 1);
    EXPECT_TRUE(rows(QuizPageMixin::cacheKey(StudyKind::flash, after)).isEmpty());
}

TEST_F(StudyDeckTest, ThreeTogglesLeaveOneRowWithTheLastListAndReorderOnlyOnReopening)
{
    const NoteModel note = studyNote(40, "quiz");
    const QString key = QuizPageMixin::cacheKey(StudyKind::quiz, note);
    QuizPageMixin deck(note, quizItems(5));
    await(deck.init());
    const QList<qint64> order = deck.deckOrder();
    // The database answers on a later turn of the clock: overlapping read-then-write upserts
    // would each find no row and insert one.
    db.setDelayForTests([]() -> QCoro::Task<void> { co_await WUiClock::instance().delay(0); });
    deck.handleToggle(3);
    deck.handleToggle(1);
    deck.handleToggle(3);
    EXPECT_EQ(deck.pins(), QList<qint64> { 1 });
    EXPECT_EQ(deck.deckOrder(), order);
    advance(0);
    db.setDelayForTests({});
    const QList<WCacheModel> stored = rows(key);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().value, QStringLiteral("[1]"));
    EXPECT_EQ(stored.first().expireAt, -1);

    QuizPageMixin reopened(note, quizItems(5));
    await(reopened.init());
    EXPECT_EQ(reopened.deckOrder().first(), 1);
    EXPECT_TRUE(reopened.isPinned(1));
}

TEST_F(StudyDeckTest, QuizTable)
{
    // Letters of answer indexes.
    EXPECT_EQ(QuizPageMixin::letterOf(0), QStringLiteral("A"));
    EXPECT_EQ(QuizPageMixin::letterOf(9), QStringLiteral("J"));
    EXPECT_EQ(QuizPageMixin::letterOf(10), QStringLiteral("BA"));
    EXPECT_EQ(QuizPageMixin::letterOf(-1), QString());

    NoteModel note = studyNote(50, "quiz");
    note.is_local = true; // list order
    QuizPageMixin deck(note,
        { quizItem("No answer", { "x", "y" }, -1), quizItem("Beyond", { "x", "y" }, 5), quizItem("Empty", {}, 0),
            quizItem("Normal", { "p", "q", "r" }, 2) });
    await(deck.init());
    using State = QuizPageMixin::OptionState;

    // A missing answer is option A, both marked and judged.
    EXPECT_EQ(deck.correctLetter(0), QStringLiteral("A"));
    EXPECT_EQ(deck.optionState(0, 0), (State { .correct = true, .resultShown = false, .enabled = true }));
    EXPECT_TRUE(deck.handleTapOption(0, 0));
    EXPECT_TRUE(deck.isCorrect(0));
    EXPECT_TRUE(deck.isPanelShown());
    EXPECT_EQ(deck.optionState(0, 0), (State { .correct = true, .resultShown = true, .enabled = false }));
    EXPECT_EQ(deck.optionState(0, 1), (State { .correct = false, .resultShown = false, .enabled = false }));
    // The choice stays.
    EXPECT_FALSE(deck.handleTapOption(0, 1));
    EXPECT_EQ(deck.chosen(0), 0);

    // An answer beyond the options: nothing marked, every choice wrong, an empty answer asked about.
    deck.handleContinue();
    advance(0);
    deck.setCurrentPosition(1);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(deck.optionState(1, i).correct);
    EXPECT_TRUE(deck.handleTapOption(1, 1));
    EXPECT_FALSE(deck.isCorrect(1));
    EXPECT_EQ(deck.optionState(1, 0), (State { .correct = false, .resultShown = false, .enabled = false }));
    EXPECT_EQ(deck.reviewWhyMessage(),
        wTr(Msg::pageQuizHelpMeUnderstandWhyTheCorrectAnswerIs,
            { { QStringLiteral("answer"), QString() }, { QStringLiteral("question"), QStringLiteral("Beyond") } }));

    // No options: never answerable.
    EXPECT_FALSE(deck.handleTapOption(2, 0));
    EXPECT_FALSE(deck.chosen(2));

    // A wrong choice shows it and the right one.
    EXPECT_TRUE(deck.handleTapOption(3, 0));
    EXPECT_FALSE(deck.isCorrect(3));
    EXPECT_EQ(deck.correctLetter(3), QStringLiteral("C"));
    EXPECT_TRUE(deck.optionState(3, 0).resultShown);
    EXPECT_FALSE(deck.optionState(3, 1).resultShown);
    EXPECT_TRUE(deck.optionState(3, 2).resultShown);
    EXPECT_TRUE(deck.optionState(3, 2).correct);
}

TEST_F(StudyDeckTest, ContinueMovesOnExceptOnTheLastAndReviewWhyAsksTheChat)
{
    NoteModel note = studyNote(51, "quiz");
    note.is_local = true;
    QuizPageMixin deck(note, { quizItem("First?", { "one", "two" }, 1), quizItem("Last?", { "yes", "no" }, 0) });
    await(deck.init());
    QList<std::pair<int, int>> moves;
    QObject::connect(&deck, &QuizPageMixin::moveRequested, [&](int position, int ms) {
        moves.append({ position, ms });
    });
    const auto notebooks = std::make_shared<AskedNotebooks>();
    Services::set<NotebookServices>(notebooks);
    const QStringList& asked = notebooks->asked;

    deck.handleTapOption(0, 0);
    deck.handleReviewWhy();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(),
        wTr(Msg::pageQuizHelpMeUnderstandWhyTheCorrectAnswerIs,
            { { QStringLiteral("answer"), QStringLiteral("two") },
                { QStringLiteral("question"), QStringLiteral("First?") } }));

    deck.handleContinue();
    EXPECT_FALSE(deck.isPanelShown());
    EXPECT_TRUE(moves.isEmpty()); // after the next frame
    advance(0);
    EXPECT_EQ(moves, (QList<std::pair<int, int>> { { 1, 500 } }));

    deck.setCurrentPosition(1);
    deck.handleTapOption(1, 1);
    deck.handleContinue();
    advance(100);
    EXPECT_FALSE(deck.isPanelShown());
    EXPECT_EQ(moves.size(), 1);
    EXPECT_EQ(deck.currentPosition(), 1);
    WEventEmitter::global().off(QStringLiteral("openChat_studytest"));
}
