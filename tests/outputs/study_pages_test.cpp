// The quiz and flash-card pages over their deck: cards built on demand, the answer panel, the
// flip, and their pictures in light and dark.
#include "study_fixture.h"

#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_ui_animation.h"
#include "outputs/study/flash_card.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_card.h"
#include "outputs/study/quiz_page.h"
#include "support/navigator_taps.h"
#include "support/offscreen.h"
#include "support/snapshot.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/scroll/slide_pagination.h"
#include "ui_kit/scroll/w_slidable.h"
#include "ui_kit/widgets/w_button.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>
#include <QTest>

using namespace studytest;

namespace {

// Keeps no theme mode: loading finds nothing and saving is dropped, so the pictures neither depend
// on a stored choice nor leave one behind.
class StudyModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// Shows pages offscreen and steps them through their animations. Widgets are looked up again after
// a choice or a page change, because cards are built and released as the deck moves.
class StudyPagesTest : public StudyFixture {
protected:
    // Lets the clock run `ms` in frames so animations step as they would.
    void run(qint64 ms)
    {
        // Time passes in whole frames, so a span that is no multiple of kFrameMs runs over by less
        // than one frame.
        for (qint64 t = 0; t < ms; t += WUiAnimation::kFrameMs)
            advance(WUiAnimation::kFrameMs);
        advance(0);
    }

    // Moves the deck to `page` as the pagination does, and lets it settle.
    static void goTo(WSlidable* deck, int page)
    {
        deck->controller()->jumpToPage(page);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(StudyPagesTest, QuizPageAnswersBlocksTheDeckAndShowsAnsweredQuestionsAgain)
{
    NoteModel note = studyNote(60, "quiz");
    // A local note keeps list order, so card 0 is the first question given here.
    note.is_local = true;
    QuizPage page(note,
        { quizItem("Which organelle makes energy?", { "Nucleus", "Mitochondrion", "Ribosome" }, 1),
            quizItem("Second?", { "a", "b" }, 0), quizItem("Third?", { "a", "b" }, 1) });
    testsupport::showOffscreen(&page, QSize(900, 700));
    // Gives the page a turn to load and build its deck; before that there may be no deck or card
    // to ask for.
    advance(0);
    ASSERT_TRUE(page.deck());
    EXPECT_EQ(page.deck()->carousel()->count(), 3);
    QuizCard* card = page.cardAt(0);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->options().size(), 3);
    EXPECT_FALSE(page.blocker()->isVisible());

    // A wrong choice: the chosen option red with its cross, the right one green, the panel up.
    QTest::mouseClick(card->options()[0]->button(), Qt::LeftButton);
    advance(0);
    // Fetched again, so the checks do not rely on the old card surviving the choice.
    card = page.cardAt(0);
    EXPECT_EQ(card->options()[0]->look(), QuizOption::resolveLook(false, true));
    EXPECT_EQ(card->options()[0]->look().mark, QStringLiteral("❌"));
    EXPECT_EQ(card->options()[1]->look().mark, QStringLiteral("✅"));
    EXPECT_EQ(card->options()[1]->look().background, WColor(0xFFE4F8D3));
    EXPECT_EQ(card->options()[0]->look().background, WColor(0xFFFBDBD8));
    // The third option is neither chosen nor right, so it gets no mark, yet it is closed to taps
    // like the others.
    EXPECT_TRUE(card->options()[2]->look().mark.isEmpty());
    for (QuizOption* option : card->options())
        EXPECT_FALSE(option->isTappable());
    run(WBottomAppearAnimation::kDurationMs);
    EXPECT_TRUE(page.panel()->isShown());
    EXPECT_TRUE(page.blocker()->isVisible());
    EXPECT_EQ(page.verdictView()->text(), QuizPage::resolveVerdictLook(false).text);
    EXPECT_EQ(QuizPage::resolveVerdictLook(false).color, WColor(0xFFEB4D3D));
    EXPECT_EQ(QuizPage::resolveVerdictLook(true).color, WColor(0xFF65C466));

    // The panel covers the deck: a drag across it does not move the carousel.
    const QRect blocker = page.blocker()->rect();
    const QPoint from = blocker.center() - QPoint(0, 100);
    // QTest sends these events straight to the blocker without looking for the topmost widget. The
    // drag alone therefore does not show that the deck is covered; the geometry comparison after
    // it does.
    QTest::mousePress(page.blocker(), Qt::LeftButton, {}, from);
    QTest::mouseMove(page.blocker(), from - QPoint(300, 0));
    QTest::mouseRelease(page.blocker(), Qt::LeftButton, {}, from - QPoint(300, 0));
    run(400);
    EXPECT_EQ(page.deck()->carousel()->page(), 0);
    EXPECT_EQ(page.blocker()->geometry(), page.deck()->geometry());

    // Continue hides the panel and moves on over 500 ms.
    testsupport::tapCentre(page.continueButton());
    advance(0);
    EXPECT_FALSE(page.mixin()->isPanelShown());
    // The move is requested one frame after Continue, which the advance above lets pass; 520 ms
    // then covers the 500 ms slide with a little to spare.
    run(520);
    EXPECT_EQ(page.deck()->carousel()->page(), 1);
    EXPECT_EQ(page.mixin()->currentPosition(), 1);
    EXPECT_FALSE(page.blocker()->isVisible());

    // Back on the answered question: its colours, disabled, no panel.
    goTo(page.deck(), 0);
    card = page.cardAt(0);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->chosen(), 0);
    EXPECT_EQ(card->options()[0]->look().mark, QStringLiteral("❌"));
    EXPECT_FALSE(card->options()[1]->isTappable());
    // Showing an answered question again does not raise the panel; only the act of answering did.
    EXPECT_FALSE(page.mixin()->isPanelShown());
}

// The verdict names the correct answer by its letter, so every option carries its letter; the quiz's
// page menu names questions, the flash deck's names cards.
TEST_F(StudyPagesTest, QuizOptionsAreLetteredAndItsPagerNamesQuestions)
{
    // Declared before the pages, so they are built with English texts and destroyed before the
    // texts are reset.
    EnglishTexts english;
    NoteModel note = studyNote(62, "quiz");
    note.is_local = true;
    QuizPage page(note,
        { quizItem("Which organelle makes energy?", { "Nucleus", "Mitochondrion", "Ribosome" }, 1),
            quizItem("Second?", { "a", "b" }, 0) });
    testsupport::showOffscreen(&page, QSize(900, 700));
    advance(0);
    QuizCard* card = page.cardAt(0);
    ASSERT_TRUE(card);
    QStringList letters;
    for (QuizOption* option : card->options()) {
        letters << option->letterView()->text();
        // The letter leads the option's text on its first line.
        EXPECT_LT(option->letterView()->geometry().right(), option->textView()->geometry().left());
        EXPECT_EQ(option->letterView()->geometry().top(), option->textView()->geometry().top());
    }
    EXPECT_EQ(letters, (QStringList { "A", "B", "C" }));
    // Option 0 is wrong here; the right index is 1, which the sentence below must name as B, the
    // same letter that option carries.
    page.mixin()->handleTapOption(0, 0);
    run(WBottomAppearAnimation::kDurationMs);
    EXPECT_EQ(page.correctAnswerView()->text(), QStringLiteral("The correct answer is B."));
    EXPECT_EQ(page.cardAt(0)->options()[1]->letterView()->text(), QStringLiteral("B"));
    EXPECT_EQ(page.cardAt(0)->options()[1]->textView()->text(), QStringLiteral("Mitochondrion"));

    const auto menuTitles = [](WSlidable* deck) {
        QStringList titles;
        for (const WPopupMenuItem& item : deck->pagination()->menu()->entries())
            titles << item.title;
        return titles;
    };
    EXPECT_EQ(menuTitles(page.deck()), (QStringList { "Question 1", "Question 2" }));
    // This note is not local, so its cards are shuffled. The titles count positions, not items,
    // and still read 1 and 2.
    FlashPage flash(studyNote(63, "flash"), flashItems(2));
    testsupport::showOffscreen(&flash, QSize(900, 700));
    advance(0);
    ASSERT_TRUE(flash.deck());
    EXPECT_EQ(menuTitles(flash.deck()), (QStringList { "Card 1", "Card 2" }));
}

TEST_F(StudyPagesTest, ALongDeckBuildsOnlyTheCardsNearTheOneShown)
{
    QuizPage page(studyNote(61, "quiz"), quizItems(500));
    testsupport::showOffscreen(&page, QSize(900, 700));
    advance(0);
    ASSERT_TRUE(page.deck());
    EXPECT_EQ(page.deck()->carousel()->count(), 500);
    // At most the shown card and one neighbour on each side exist, however long the deck is.
    EXPECT_LE(page.deck()->carousel()->builtCount(), 3);
    goTo(page.deck(), 250);
    EXPECT_LE(page.deck()->carousel()->builtCount(), 3);
    // Around page 250 the cards 249 to 251 are built, while card 0 has been released and cardAt
    // gives null for it.
    EXPECT_TRUE(page.cardAt(249) && page.cardAt(250) && page.cardAt(251));
    EXPECT_FALSE(page.cardAt(0));
}

TEST_F(StudyPagesTest, AFlashCardFlipsOnATapOnItsTextAndKeepsItsFaceAwayFromView)
{
    NoteModel note = studyNote(62, "flash");
    // In list order a card's position equals its item's index, so cardAt(0), "Back 0" and
    // isPinned(0) all speak of the same item.
    note.is_local = true;
    FlashPage page(note, flashItems(6));
    testsupport::showOffscreen(&page, QSize(900, 700));
    advance(0);
    FlashCard* card = page.cardAt(0);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isFront());
    EXPECT_TRUE(card->front()->isVisible());

    // A tap on the question's text turns the card to the left, over 400 ms.
    QTest::mouseClick(card->questionView(), Qt::LeftButton, {}, card->questionView()->rect().center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isFront());
    // The mixin records the new face as soon as the turn begins, without waiting for the animation
    // to end.
    EXPECT_FALSE(page.mixin()->isFront(0));
    EXPECT_TRUE(card->isFlipping());
    run(192);
    // After 192 of 400 ms the card is near the middle of its half turn, -90 degrees; the wide
    // bounds leave room for easing.
    EXPECT_LT(card->angle(), -60);
    EXPECT_GT(card->angle(), -120);
    // 192 + 240 = 432 ms, past the end of the 400 ms turn.
    run(240);
    EXPECT_FALSE(card->isFlipping());
    EXPECT_TRUE(card->back()->isVisible());
    EXPECT_FALSE(card->front()->isVisible());
    EXPECT_EQ(card->answerView()->text(), QStringLiteral("Back 0"));

    // Scrolled far away, the card is released; back again it shows its back.
    goTo(page.deck(), 4);
    // At page 4 only the cards beside it stay built, so card 0 is gone. The face it shows on
    // return must come from the mixin, since the widget is a new one.
    EXPECT_FALSE(page.cardAt(0));
    goTo(page.deck(), 0);
    card = page.cardAt(0);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isFront());
    EXPECT_TRUE(card->back()->isVisible());

    // The back turns to the right; the pin toggles the card's star.
    testsupport::tapCentre(card->back());
    run(100);
    EXPECT_GT(card->angle(), 0);
    // 100 + 320 = 420 ms again passes the full turn.
    run(320);
    EXPECT_TRUE(card->isFront());
    testsupport::tapCentre(card->pinButton());
    advance(0);
    EXPECT_TRUE(page.mixin()->isPinned(0));
    EXPECT_TRUE(card->isPinned());
    EXPECT_EQ(FlashCard::resolvePinLook(true).symbol, QStringLiteral("star.fill"));
}

TEST_F(StudyPagesTest, Snapshots)
{
    EnglishTexts english;
    NoteModel quizNote = studyNote(70, "quiz");
    quizNote.is_local = true;
    const QList<QuizModel> questions {
        quizItem("Which organelle produces most of the cell's energy in the form of ATP?",
            { "The nucleus", "The mitochondrion", "The ribosome", "The Golgi apparatus" }, 1),
    };
    NoteModel flashNote = studyNote(71, "flash");
    flashNote.is_local = true;
    QList<FlashModel> cards = flashItems(3);
    cards[0].question = QStringLiteral("What does the cell membrane do?");
    cards[0].answer = QStringLiteral("It controls what enters and leaves the cell and keeps its contents together.");

    // Lives outside the loop so that the dark mode lasts for the whole second pass. Light has to
    // come first, because the switcher stays in force until the test ends.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<StudyModeStore>());
        const QString mode = isDark ? QStringLiteral("dark") : QStringLiteral("light");
        const QSize size(960, 720);
        struct Answer {
            const char* name;
            // None leaves the question unanswered. The right option is 1, so choice 2 gives the
            // wrong-answer picture.
            std::optional<int> choice;
        };
        for (const Answer& answer :
            { Answer { "unanswered", std::nullopt }, Answer { "right", 1 }, Answer { "wrong", 2 } }) {
            // A choice cannot be taken back, so each answer needs a page of its own.
            QuizPage page(quizNote, questions);
            testsupport::showOffscreen(&page, size);
            advance(0);
            if (answer.choice) {
                page.mixin()->handleTapOption(0, *answer.choice);
                run(WBottomAppearAnimation::kDurationMs);
                // The panel lies inside the page, at its bottom edge, over the full width.
                const QRect panel = page.panel()->geometry();
                // QRect::bottom() is the last row inside the rectangle, hence height - 1 for a
                // panel flush with the edge.
                EXPECT_EQ(panel.bottom(), page.panel()->parentWidget()->height() - 1);
                EXPECT_EQ(panel.width(), page.panel()->parentWidget()->width());
                EXPECT_EQ(page.verdictView()->options().style->color,
                    QuizPage::resolveVerdictLook(*answer.choice == 1).color);
            }
            const QuizCard* card = page.cardAt(0);
            ASSERT_TRUE(card);
            EXPECT_LE(card->box()->width(), int(QuizCard::kWidth) + 1);
            const QString name = QStringLiteral("quiz_page_%1_%2").arg(QString::fromLatin1(answer.name), mode);
            // The name joins state and mode, as in quiz_page_right_dark. Three answers and two
            // card faces in two modes make ten pictures, and each needs a name of its own.
            EXPECT_FALSE(testsupport::writeSnapshot(&page, name, size).isNull());
        }
        for (const bool back : { false, true }) {
            FlashPage page(flashNote, cards);
            testsupport::showOffscreen(&page, size);
            advance(0);
            FlashCard* card = page.cardAt(0);
            ASSERT_TRUE(card);
            if (back) {
                card->handleFlip();
                run(FlashCard::kFlipMs + 20);
            }
            EXPECT_GE(card->front()->height(), int(FlashCard::kMinFaceHeight));
            // Both faces take the same rectangle although the answer is longer than the question,
            // so the card does not change size when it turns.
            EXPECT_EQ(card->front()->geometry(), card->back()->geometry());
            // The pill's label, then its chevron after the gap, inside the pill's insets.
            const SlidePagination* control = page.deck()->pagination();
            ASSERT_TRUE(control);
            EXPECT_EQ(control->labelView()->text(), QStringLiteral("1 of 3"));
            const QWidget* pill = control->menu()->findChild<QWidget*>(QStringLiteral("pill"));
            ASSERT_TRUE(pill);
            // Label and chevron are mapped into the pill's coordinates, since positions relative
            // to different parents could not be compared.
            const QRect label(control->labelView()->mapTo(pill, QPoint()), control->labelView()->size());
            const QRect chevron(control->chevron()->mapTo(pill, QPoint()), control->chevron()->size());
            EXPECT_EQ(label.left(), 40);
            // QRect::right() is the last column inside, so right() + 1 is where the gap begins;
            // the line below uses the same + 1 for the right inset.
            EXPECT_EQ(chevron.left() - (label.right() + 1), int(SlidePagination::kLabelGap));
            EXPECT_LE(chevron.right() + 1 + 34, pill->width());
            const QString name = QStringLiteral("flash_page_%1_%2").arg(back ? "back" : "front", mode);
            EXPECT_FALSE(testsupport::writeSnapshot(&page, name, size).isNull());
        }
    }
}

// An option takes only a left press while it is open to a choice, looks pressed while that is held
// and taps on a release over it; every other press goes on to the deck behind it.
TEST_F(StudyPagesTest, AQuizOptionTapsOnALeftReleaseOverItAndLeavesOtherPressesToTheDeck)
{
    // Stands behind the option as its parent and counts the presses that reach it. Qt passes a
    // mouse press on to the parent when a widget ignores it.
    class Deck : public QWidget {
    public:
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    const struct {
        const char* name;
        bool enabled;
        Qt::MouseButton button;
        QPoint release; // from the option's centre
        bool pressedWhileHeld;
        int taps;
        int deckPresses;
    } cases[] = {
        { "left, released over it", true, Qt::LeftButton, QPoint(), true, 1, 0 },
        { "left, released away", true, Qt::LeftButton, QPoint(0, 400), true, 0, 0 },
        { "right", true, Qt::RightButton, QPoint(), false, 0, 1 },
        { "already answered", false, Qt::LeftButton, QPoint(), false, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deck deck;
        int taps = 0;
        // `deck` is the parent and owns the option, so both go at the end of each case.
        auto* option = new QuizOption(
            QStringLiteral("A"), QStringLiteral("Nucleus"), false, false, c.enabled, [&taps] { ++taps; }, &deck);
        option->setGeometry(10, 10, 300, 60);
        testsupport::showOffscreen(&deck, QSize(400, 300));
        const QPoint centre = option->rect().center();
        QTest::mousePress(option, c.button, {}, centre);
        EXPECT_EQ(option->isPressed(), c.pressedWhileHeld);
        // The press alone must not tap in any case; the count may change only on release.
        EXPECT_EQ(taps, 0);
        QTest::mouseRelease(option, c.button, {}, centre + c.release);
        EXPECT_FALSE(option->isPressed());
        EXPECT_EQ(taps, c.taps);
        EXPECT_EQ(deck.presses, c.deckPresses);
        // No keyboard tap: the option is a pointer control only.
        EXPECT_EQ(option->focusPolicy(), Qt::NoFocus);
        // The key is sent straight to the option, so this also covers a key arriving without
        // focus. The count must stay as the mouse left it.
        QTest::keyClick(option, Qt::Key_Space);
        EXPECT_EQ(taps, c.taps);
    }
}
