/*
 * Shows dialogs and bottom sheets on a navigator, taps their controls or the barrier, and checks
 * what the awaiting caller receives and how many routes remain. The helpers wrap each opening in
 * an Answer, which records whether the route's task is done and with what value. A test first
 * opens a view, then taps, then waits with settled() and only then reads the value. Defaults,
 * sizes and starting positions are checked directly, mostly without opening a route. The loading
 * dialog runs on a manual clock, so its delay passes without real waiting.
 */
#include "kit/kit_message_keys.h"
#include "sheets_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_navigator_utils.h"
#include "support/manual_clock.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/dialogs/dialog_frames.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/option_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>
#include <QPushButton>


namespace {

using Answer = std::shared_ptr<testsupport::TaskOutcome<std::optional<QVariant>>>;

class DialogsTest : public SheetsTest {
protected:
    Answer dialog(QWidget* view) { return testsupport::watch(WNavigatorUtils::showDialog(page, view)); }
    Answer sheet(QWidget* view) { return testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, view)); }

    // Two layers are unwrapped: the outer value is missing until a result was recorded, the inner
    // one when the route closed without an answer. Both come out as nullopt, so callers check
    // settled() first to know which of the two they see.
    static std::optional<QString> text(const Answer& answer)
    {
        if (!answer->value || !*answer->value)
            return std::nullopt;
        return (*answer->value)->toString();
    }
};

QLabel* dialogsBox(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedSize(200, 120);
    return label;
}

} // namespace

TEST_F(DialogsTest, FrameAndQuestionDialogsAnswerByTheirControls)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        // The casts in the cases rely on make in the same row building exactly that type, so the
        // two have to be changed together.
        std::function<QWidget*(QWidget*)> control; // nullptr: the barrier
        std::optional<QString> answer;
    };
    // The barrier gives no answer for any frame tried here, while a cross usually answers "close".
    // ClosableCircleDialog differs: its cross also gives nullopt.
    const std::vector<Case> cases {
        { "closable close", [] { return new ClosableDialog(dialogsBox("x"), 300); },
            [](QWidget* v) { return static_cast<ClosableDialog*>(v)->closeButton(); }, QString("close") },
        { "closable barrier", [] { return new ClosableDialog(dialogsBox("x"), 300); }, nullptr, std::nullopt },
        { "circle close", [] { return new ClosableCircleDialog(dialogsBox("x")); },
            [](QWidget* v) { return static_cast<ClosableCircleDialog*>(v)->closeButton(); }, std::nullopt },
        { "review confirm", [] { return new ReviewDialog; },
            [](QWidget* v) { return static_cast<ReviewDialog*>(v)->confirmButton(); }, QString("confirm") },
        { "review later", [] { return new ReviewDialog; },
            [](QWidget* v) { return static_cast<ReviewDialog*>(v)->laterButton(); }, QString("later") },
        { "review close", [] { return new ReviewDialog; },
            [](QWidget* v) { return static_cast<ReviewDialog*>(v)->closeButton(); }, QString("close") },
        { "review barrier", [] { return new ReviewDialog; }, nullptr, std::nullopt },
        { "migration continue", [] { return new MigrationDialog; },
            [](QWidget* v) { return static_cast<MigrationDialog*>(v)->continueButton(); }, QString("continue") },
        { "migration later", [] { return new MigrationDialog; },
            [](QWidget* v) { return static_cast<MigrationDialog*>(v)->laterButton(); }, QString("later") },
        { "migration close", [] { return new MigrationDialog; },
            [](QWidget* v) { return static_cast<MigrationDialog*>(v)->closeButton(); }, QString("close") },
        { "migration barrier", [] { return new MigrationDialog; }, nullptr, std::nullopt },
    };
    for (const Case& c : cases) {
        QWidget* view = c.make();
        Answer answer = dialog(view);
        // The page is one route and the dialog the second. The count must be back at 1 once the
        // answer is in.
        ASSERT_EQ(routeCount(), 2) << c.name;
        if (c.control)
            tap(c.control(view));
        else
            tapBarrier();
        ASSERT_TRUE(settled(answer)) << c.name;
        EXPECT_EQ(text(answer), c.answer) << c.name;
        EXPECT_EQ(routeCount(), 1) << c.name;
    }
}

TEST_F(DialogsTest, ACloseCallbackReplacesTheFramesOwnClose)
{
    int closes = 0;
    // With a callback given, the cross only calls it. The dialog stays open and its answer stays
    // pending, so closing is left to the callback.
    auto* view = new ClosableDialog(dialogsBox("x"), 300, [&] { ++closes; });
    Answer answer = dialog(view);
    tap(view->closeButton());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(answer->done);
    auto* circle = new ClosableCircleDialog(dialogsBox("y"), [&] { ++closes; });
    dialog(circle);
    tap(circle->closeButton());
    EXPECT_EQ(closes, 2);
    // Both dialogs are still open on top of the page, which makes three routes.
    EXPECT_EQ(routeCount(), 3);
}

TEST_F(DialogsTest, ReviewTitleNamesTheProductAndIsLargerInEnglish)
{
    EXPECT_EQ(ReviewDialog::titleText(), "Enjoying Ostrel?");
    EXPECT_EQ(ReviewDialog::titleStyle().fontSize, 20);
    EXPECT_EQ(ReviewDialog::titleStyle().letterSpacing, -0.41);
    // The checks above run before any useLanguage() call and so depend on the language the fixture
    // starts with. These three tags all get the smaller title.
    for (const char* tag : { "de-DE", "ja", "zh-Hant" }) {
        useLanguage(tag);
        EXPECT_EQ(ReviewDialog::titleStyle().fontSize, 18) << tag;
    }
}

TEST_F(DialogsTest, WarningDialogConfirmsAfterTheNextFrameAndItsCrossDoesNot)
{
    int confirms = 0;
    auto* crossed = new WarningDialog("Stop first", std::nullopt, [&] { ++confirms; });
    Answer first = dialog(crossed);
    tap(crossed->closeButton());
    ASSERT_TRUE(settled(first));
    // A confirmation may come a frame after the dialog closes. Without these turns of the event
    // loop, a count of 0 could just mean that it had not run yet.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(confirms, 0);
    EXPECT_EQ(*first->value, std::nullopt);

    auto* confirmed = new WarningDialog("Stop first", QString("Go"), [&] { ++confirms; });
    Answer second = dialog(confirmed);
    tap(confirmed->button()->button());
    ASSERT_TRUE(settled(second));
    // Confirming and crossing give the same empty answer, so the callback alone tells them apart.
    // It may run after the answer is settled, hence the wait below.
    EXPECT_EQ(*second->value, std::nullopt);
    EXPECT_TRUE(testsupport::waitUntil([&] { return confirms == 1; }));
}

TEST_F(DialogsTest, PageDialogAndEmptyToDismissCloseOnlyFromOutsideTheirContent)
{
    auto* content = new WText("A wrapped text inside the page", { .textAlign = WTextAlign::center });
    auto* pageDialog = new PageDialog(content);
    // Without the safe area the dialog fills the whole navigator, as the next check demands. There
    // is then no barrier left to tap, so the page itself has to handle taps beside its content.
    Answer paged = testsupport::watch(WNavigatorUtils::showDialog(page, pageDialog, { .useSafeArea = false }));
    EXPECT_EQ(pageDialog->size(), navigator->size());
    tap(content);
    EXPECT_FALSE(paged->done);
    tap(pageDialog, QPoint(pageDialog->width() - 5, pageDialog->height() - 5));
    ASSERT_TRUE(settled(paged));
    EXPECT_EQ(*paged->value, std::nullopt);

    auto* inner = dialogsBox("inner");
    auto* dismissing = new EmptyToDismiss(inner);
    // Larger than the 200 by 120 label inside, so there is a bare area to tap; the point (5, 5)
    // lies in it.
    dismissing->setFixedSize(600, 500);
    Answer area = dialog(dismissing);
    tap(inner);
    EXPECT_FALSE(area->done);
    tap(dismissing, QPoint(5, 5));
    ASSERT_TRUE(settled(area));
}

TEST_F(DialogsTest, CommonSheetBarFollowsTheScreenAndTheBackButtonCloses)
{
    auto* titled = new CommonSheet({ .title = QString("Title"), .child = dialogsBox("body") });
    EXPECT_DOUBLE_EQ(titled->look().barHeight, 32);
    ASSERT_NE(titled->titleView(), nullptr);
    Answer answer = sheet(titled);
    tap(titled->backButton());
    ASSERT_TRUE(settled(answer));
    EXPECT_EQ(*answer->value, std::nullopt);

    auto* untitled = new CommonSheet({ .child = dialogsBox("body") });
    EXPECT_EQ(untitled->titleView(), nullptr);
    EXPECT_NE(untitled->trailingArea(), nullptr);
    // This sheet was never handed to a route, so the test deletes it.
    delete untitled;

    // A window 700 high is a small screen: the bar grows to 36h.
    WScreenUtil::instance().setScreenSize(QSizeF(1280, 700));
    const CommonSheet::Look small = CommonSheet::resolveLook(std::nullopt);
    // Heights scale with the screen height over 800, so 36 becomes 36 * 700 / 800 = 31.5.
    EXPECT_DOUBLE_EQ(small.barHeight, 36 * 700.0 / 800);
    EXPECT_EQ(small.background, myColorTheme().sheet);
}

TEST_F(DialogsTest, ActionSheetButtonIsAlwaysTappableAndLabelledByDefault)
{
    int taps = 0;
    auto* footer = new QLabel("footer");
    auto* invalid = new ActionSheet({ .child = dialogsBox("body"), .onTap = [&] { ++taps; }, .isValid = false,
        .footer = footer });
    EXPECT_EQ(invalid->buttonText(), wTr(Msg::commonContinueBtnText));
    // If a lookup gave back its own key, the comparison above would still match on both sides.
    // This line catches that.
    EXPECT_NE(invalid->buttonText(), "common.continue_btn_text");
    sheet(invalid);
    tap(invalid->button());
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(footer->isVisible());
    // The sheet stays: the content decides when to close.
    EXPECT_EQ(routeCount(), 2);

    auto* floatingFooter = new QLabel("never");
    auto* floating = new ActionSheet({ .child = dialogsBox("body"), .onTap = [&] { ++taps; }, .btnText = QString("Go"),
        .footer = floatingFooter, .inlineAction = false });
    EXPECT_EQ(floating->buttonText(), "Go");
    // Without the inline action the sheet does not take the footer in. It has no parent, so it is
    // deleted separately from the sheet, neither of which was shown.
    EXPECT_EQ(floatingFooter->parent(), nullptr);
    delete floatingFooter;
    delete floating;
}

TEST_F(DialogsTest, OptionsSheetStartsNearItsTickAndAnswersTheTickedId)
{
    QList<WOptionItem> options;
    for (int i = 0; i < 14; ++i)
        options.append(optionItem(QString("o%1").arg(i), QString("Option %1").arg(i)));
    // The list stays at its top for the first four options. Beyond them it scrolls so that three
    // rows remain above the ticked one: for o10 that is (10 - 3) * 44 = 308. An unknown id also
    // starts at the top.
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(OptionsSheet::initialOffset(options, options[i].id), 0) << i;
    EXPECT_DOUBLE_EQ(OptionsSheet::initialOffset(options, "o10"), 7 * 44);
    EXPECT_EQ(OptionsSheet::initialOffset(options, "missing"), 0);

    // An id that matches no option is kept and answered unchanged when the button is tapped, not
    // replaced by the first option.
    auto* unmatched = new OptionsSheet({ .title = "Pick", .selectedId = "missing", .options = options });
    Answer kept = sheet(unmatched);
    tap(unmatched->sheet()->button());
    ASSERT_TRUE(settled(kept));
    EXPECT_EQ(text(kept), QString("missing"));

    auto* tapped = new OptionsSheet({ .title = "Pick", .selectedId = "o1", .options = options });
    Answer chosen = sheet(tapped);
    // Guards at(2) below, which must not be called on a shorter list.
    ASSERT_GE(tapped->list()->rows().size(), 3);
    tap(tapped->list()->rows().at(2));
    EXPECT_EQ(tapped->selected(), "o2");
    // The list is rebuilt with the new tick.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The rows are fetched again at each poll because the rebuild may replace them; a pointer
        // kept from before the tap could be stale. The size is tested first since the list may be
        // short in between.
        const QList<WContainer*> rows = tapped->list()->rows();
        return rows.size() > 2 && TOptionList::rowShowsTick(rows.at(2)) && !TOptionList::rowShowsTick(rows.at(1));
    }));
    tap(tapped->sheet()->button());
    ASSERT_TRUE(settled(chosen));
    EXPECT_EQ(text(chosen), QString("o2"));

    // Leaving by the barrier drops the selection: the answer is empty even though o1 is ticked.
    Answer dismissed = sheet(new OptionsSheet({ .title = "Pick", .selectedId = "o1", .options = options }));
    tapBarrier();
    ASSERT_TRUE(settled(dismissed));
    EXPECT_EQ(*dismissed->value, std::nullopt);
}

TEST_F(DialogsTest, WheelPickerStartsOnItsSelectionAndReportsEveryChange)
{
    const QList<WOptionItem> items { optionItem("a", "A"), optionItem("b", "B"), optionItem("c", "C") };
    EXPECT_EQ(WPicker::initialIndex(items, QString("c")), 2);
    EXPECT_EQ(WPicker::initialIndex(items, QString("zz")), 0);
    EXPECT_EQ(WPicker::initialIndex(items, std::nullopt), 0);
    QList<QString> changes;
    // The picker starts at index 1, so turning to 1 is no change and reports nothing. Turning to 5
    // stops at the last item, index 2, and reports "c"; the Up key then goes back to index 1 and
    // reports "b".
    WPicker picker(QString("b"), items, [&](const WOptionItem& item) { changes.append(item.id); });
    picker.turnTo(1);
    EXPECT_TRUE(changes.isEmpty());
    picker.turnTo(5);
    QTest::keyClick(&picker, Qt::Key_Up);
    EXPECT_EQ(changes, (QList<QString> { "c", "b" }));
}

TEST_F(DialogsTest, LoadingDialogOffersCancelAfterItsDelay)
{
    // Made before the dialogs so that their timers run on it. Time moves only by advance(), which
    // lets the test stop one millisecond short of the delay.
    testsupport::ManualClock clock;
    int cancels = 0;
    WStream<double> percent;
    auto* delayed = new LoadingDialog(
        { .title = "Working", .delayMs = 10000, .percent = percent, .onCancel = [&] { ++cancels; } });
    Answer answer = dialog(delayed);
    EXPECT_FALSE(delayed->isCancelVisible());
    // With a percent stream the progress starts at 0 before anything has arrived. Without one, as
    // in the early dialog below, it has no value at all.
    EXPECT_EQ(delayed->progressValue(), 0.0);
    clock.advance(std::chrono::milliseconds(9999));
    EXPECT_FALSE(delayed->isCancelVisible());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(delayed->isCancelVisible());
    percent.add(0.25);
    EXPECT_EQ(delayed->progressValue(), 0.25);
    delayed->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    // It never closes itself.
    EXPECT_EQ(routeCount(), 2);
    // Cancelling only ran the callback, so the test closes the route itself to settle the answer.
    WNavigatorUtils::safePop(page);
    ASSERT_TRUE(settled(answer));

    auto* early = new LoadingDialog({ .title = "Working", .delayMs = 10000 });
    // The timer starts on construction, before the dialog is shown.
    EXPECT_TRUE(early->content()->hasPendingCancelTimer());
    EXPECT_EQ(early->progressValue(), std::nullopt);
    delete early;
    // Moves well past the 10000 ms at which the deleted dialog's timer was due. A timer that
    // outlived its dialog would fire here on a destroyed object.
    clock.advance(std::chrono::milliseconds(20000));

    // With no delay the cancel button is there at once, without moving the clock.
    auto* immediate = new LoadingDialog({ .title = "Working", .delayMs = 0 });
    EXPECT_TRUE(immediate->isCancelVisible());
    delete immediate;
}
