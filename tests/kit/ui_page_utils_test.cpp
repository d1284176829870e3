/*
 * Opens action sheets, confirm dialogs and alerts over a navigator, answers them by button,
 * barrier click or Escape, and checks the view that was chosen, its labels and styles, and the
 * answer. A test starts the task through watch, fetches the open view with top, acts on it and
 * waits for done. The stored value is an optional around the task's own answer, so it has to be
 * dereferenced before the answer is judged. Where the answer is itself optional, as with action
 * sheets, an empty inner value means that nothing was chosen.
 */
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_dialog_look.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_page_utils.h"

#include "i18n_fixture.h"
#include "kit_test_util.h"
#include "support/task_outcome.h"
#include "support/theme_in_force.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::watch;

namespace {

// Fields not set here keep their defaults, so options can be compared whole with ==.
WActionOption actionOption(const QString& key, const QString& label, bool destructive = false)
{
    WActionOption made;
    made.key = key;
    made.label = label;
    made.isDestructiveAction = destructive;
    return made;
}

// The view is read right after the call that opens it, without waiting, so the page utilities must
// have pushed their route by the time watch returns.
class PageUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare button texts such as "Cancel", "Confirm" and "Continue", so the
        // language has to be settled before any dialog is built.
        kittest::useShippedEnglish();
        WNavigator::setAnimationsEnabled(false);
        content = new QLabel("page");
        navigator = new WNavigator(content);
        navigator->resize(900, 700);
        navigator->show();
    }
    void TearDown() override
    {
        delete navigator;
        kittest::drainEvents();
    }

    // Null when the view on top is of another type. The tests use this to tell which kind of
    // dialog was opened, and check it before going on.
    template <typename T> T* top() const { return qobject_cast<T*>(navigator->currentRoute()->view()); }

    // As a member it is built before SetUp and destroyed after TearDown, so it spans the
    // navigator's whole life.
    testsupport::ThemeInForce theme;
    QLabel* content = nullptr;
    WNavigator* navigator = nullptr;
};

} // namespace

// The first and third options share the key "copy". Clicking the third button must answer
// options.at(0), labelled "Copy", because the chosen key is looked up from the front of the list.
TEST_F(PageUtilsTest, ActionSheetAnswersTheFirstOptionWithTheChosenKey)
{
    const std::vector<WActionOption> options {
        actionOption("copy", "Copy"),
        actionOption("delete", "Delete", true),
        actionOption("copy", "Copy again"),
    };
    auto chosen = watch(WPageUtils::showModalActionSheet(content, options, true, QString("Pick")));
    auto* sheet = top<WActionSheetView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->optionButtons().size(), 3);
    EXPECT_EQ(sheet->cancelButton()->text(), "Cancel");
    sheet->optionButtons().at(2)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return chosen->done; }));
    // The outer optional says that the task delivered something, the inner one that an option was
    // chosen. Both must hold before the double dereference below.
    ASSERT_TRUE(chosen->value && *chosen->value);
    EXPECT_EQ(**chosen->value, options.at(0));

    auto second = watch(WPageUtils::showModalActionSheet(content, options));
    top<WActionSheetView>()->optionButtons().at(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
    EXPECT_EQ(**second->value, options.at(1));
}

TEST_F(PageUtilsTest, ActionSheetCancelledOrDismissedAnswersNone)
{
    const std::vector<WActionOption> options { actionOption("a", "A") };
    auto cancelled = watch(WPageUtils::showModalActionSheet(content, options));
    top<WActionSheetView>()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled->done; }));
    // One dereference only: the task did finish, and its answer is empty.
    EXPECT_EQ(*cancelled->value, std::nullopt);

    auto tapped = watch(WPageUtils::showModalActionSheet(content, options));
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tapped->done; }));
    EXPECT_EQ(*tapped->value, std::nullopt);

    // The third argument is what switches off closing by a click beside the sheet; the Cancel
    // button must still work then.
    auto fixed = watch(WPageUtils::showModalActionSheet(content, options, false));
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(5, 5));
    kittest::drainEvents();
    EXPECT_FALSE(fixed->done);
    // Also clears the sheet away, so that the next one is alone above the page.
    top<WActionSheetView>()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixed->done; }));

    // Escape is the Cancel button, also where a tap beside the sheet does nothing.
    auto escaped = watch(WPageUtils::showModalActionSheet(content, options, false));
    QTest::keyClick(navigator->currentRoute()->layer(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return escaped->done; }));
    EXPECT_EQ(*escaped->value, std::nullopt);
}

// A title and a description alone lead to the two-button alert, with Cancel at index 0 and Confirm
// at index 1. Nothing is said about destructiveness, and the confirm button is destructive by
// default.
TEST_F(PageUtilsTest, ConfirmWithOnlyTitleAndDescriptionOpensTheOkCancelAlert)
{
    auto confirmed = watch(WPageUtils::showCenterConfirmDialog(
        content, { .title = QString("Delete note?"), .description = QString("It goes for good.") }));
    auto* alert = top<WMacAlertView>();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons().at(0)->text(), "Cancel");
    EXPECT_EQ(alert->buttons().at(1)->text(), "Confirm");
    EXPECT_TRUE(alert->buttons().at(1)->property("destructive").toBool());
    EXPECT_EQ(alert->findChild<QLabel*>("title")->text(), "Delete note?");
    alert->buttons().at(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmed->done; }));
    EXPECT_TRUE(*confirmed->value);
}

// Leaving out the cancel button leads to the other alert view. As no description is given, the
// default deletion message must appear.
TEST_F(PageUtilsTest, ConfirmWithoutCancelOpensTheIosDialogWithTheConfirmButtonAlone)
{
    auto confirmed
        = watch(WPageUtils::showCenterConfirmDialog(content, { .title = QString("Sure?"), .showCancel = false }));
    auto* alert = top<WIosAlertView>();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().at(0)->text(), "Confirm");
    EXPECT_EQ(alert->findChild<QLabel*>("message")->text(),
        "Are you sure you want to delete this? This action cannot be undone.");
    // The destructive look in light mode: opaque red at normal weight. The non-destructive button
    // in the next test is blue at 600.
    EXPECT_EQ(alert->buttons().at(0)->action().style.color, WColor(0xFFFF3B30));
    EXPECT_EQ(alert->buttons().at(0)->action().style.fontWeight, 400);
    alert->buttons().at(0)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmed->done; }));
    EXPECT_TRUE(*confirmed->value);
}

TEST_F(PageUtilsTest, NonDestructiveConfirmIsBlueSemiboldAndCancelAnswersFalse)
{
    // Switched before the dialog opens, because the blue expected below is the dark one,
    // 0xFF0A84FF; light mode has 0xFF007AFF.
    WThemeModeSwitcher dark(WThemeMode::dark);
    auto confirmed = watch(WPageUtils::showCenterConfirmDialog(
        content, { .isDestructiveAction = false, .cancelTextStyle = WTextStyle { .fontWeight = 700 } }));
    auto* alert = top<WIosAlertView>();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons().at(1)->action().style.color, WColor(0xFF0A84FF));
    EXPECT_EQ(alert->buttons().at(1)->action().style.fontWeight, 600);
    // The caller's weight applies to the cancel button alone; the confirm button above keeps 600.
    EXPECT_EQ(alert->buttons().at(0)->action().style.fontWeight, 700);
    alert->buttons().at(0)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmed->done; }));
    // The dereference matters: the optional itself is filled here, and the answer inside it is
    // false.
    EXPECT_FALSE(*confirmed->value);
}

TEST_F(PageUtilsTest, OkCancelAlertEscapeCountsAsCancelAndLabelsDefaultToTheToolkits)
{
    // The second argument is the label of the OK button. Being empty here, and with no cancel text
    // in the options, both buttons fall back to the toolkit's own labels.
    auto answered = watch(WPageUtils::showOkCancelAlertDialog(
        content, std::nullopt, "message", false, { .defaultType = WDefaultActionType::ok }));
    auto* alert = top<WMacAlertView>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->buttons().at(0)->text(), WPageUtils::toolkitCancelLabel());
    EXPECT_EQ(alert->buttons().at(1)->text(), WPageUtils::toolkitOkLabel());
    // The default button is recognised by its object name, and defaultType picks the OK button for
    // it.
    EXPECT_EQ(alert->buttons().at(1)->objectName(), "default");
    QTest::keyClick(navigator->currentRoute()->layer(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered->done; }));
    EXPECT_FALSE(*answered->value);
}

TEST_F(PageUtilsTest, InfoAlertHasOneContinueButton)
{
    auto closed = watch(WPageUtils::showInfo(content, "All set", "Saved"));
    auto* alert = top<WIosAlertView>();
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().at(0)->text(), "Continue");
    EXPECT_TRUE(alert->buttons().at(0)->action().isDefault);
    alert->buttons().at(0)->click();
    // There is no answer to compare: closing the alert is all the caller learns.
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
}

// The argument of resolve is true for light. The button colours change with the mode, while
// primary stays 0xFF007AFF in both, so in dark mode it differs from the cancel button's
// 0xFF0A84FF.
TEST(DialogLook, FollowsTheModeOnly)
{
    const WDialogLook light = WDialogLook::resolve(true);
    const WDialogLook dark = WDialogLook::resolve(false);
    EXPECT_EQ(light.primary, QColor(0xFF007AFF));
    EXPECT_EQ(dark.primary, QColor(0xFF007AFF));
    // Destructive buttons have weight 400 and others 600, whatever the mode.
    EXPECT_EQ(light.confirmButton(true), (WDialogLook::Button { QColor(0xFFFF3B30), 400 }));
    EXPECT_EQ(dark.confirmButton(true), (WDialogLook::Button { QColor(0xFFFF453A), 400 }));
    EXPECT_EQ(light.confirmButton(false), (WDialogLook::Button { QColor(0xFF007AFF), 600 }));
    EXPECT_EQ(dark.cancelButton().color, QColor(0xFF0A84FF));
    EXPECT_NE(light.surface, dark.surface);
}

namespace {

// The way callers write it: the task awaited as a temporary, its arguments temporaries too.
QCoro::Task<bool> pageUtilsAskInline(QWidget* context)
{
    // Temporaries live until the end of the full expression, and that includes the co_await. The
    // joined strings and the task therefore stay in this coroutine's frame while the dialog is
    // open.
    const bool ok = co_await WPageUtils::showOkCancelAlertDialog(context, QString("Open") + QString(" settings"),
        QString("Allow the microphone ") + QString("in the settings."), false);
    co_return ok;
}

// With options the task is named first: the options are never a temporary of the co_await.
QCoro::Task<bool> pageUtilsAskWithOptions(QWidget* context)
{
    const QString suffix = QString(" now");
    // The options temporary is gone at the end of this statement, long before the user answers.
    // Whatever the dialog needs later must be held by the task by then, and the builder captures
    // the suffix by value for the same reason.
    QCoro::Task<bool> asking = WPageUtils::showOkCancelAlertDialog(context, std::nullopt, QString("Delete") + suffix,
        true,
        WOkCancelAlertOptions {
            .cancelText = QString("Keep") + suffix,
            .descriptionBuilder = [suffix](QWidget*, const QString& message) { return new QLabel(message + suffix); },
            .title = QString("Sure") + suffix,
        });
    const bool ok = co_await asking;
    co_return ok;
}

} // namespace

// Both helpers build their texts by joining strings at run time, so a lost argument would show up
// as a wrong label on the open alert.
TEST_F(PageUtilsTest, OkCancelAlertAwaitedAsATemporaryKeepsItsArguments)
{
    auto answered = watch(pageUtilsAskInline(content));
    auto* alert = top<WMacAlertView>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->buttons().at(1)->text(), "Open settings");
    alert->buttons().at(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered->done; }));
    EXPECT_TRUE(*answered->value);

    auto withOptions = watch(pageUtilsAskWithOptions(content));
    // Fetched anew, since the first alert was closed by its button and the old pointer belongs to
    // that one.
    alert = top<WMacAlertView>();
    ASSERT_NE(alert, nullptr);
    // The label comes from the options, which no longer exist in the caller at this point. Escape
    // then counts as this cancel button and answers false.
    EXPECT_EQ(alert->buttons().at(0)->text(), "Keep now");
    QTest::keyClick(navigator->currentRoute()->layer(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return withOptions->done; }));
    EXPECT_FALSE(*withOptions->value);
}
