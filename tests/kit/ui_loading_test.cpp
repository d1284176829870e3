/*
 * Drives the loading overlay with a clock moved by hand: timed messages, waits that block input,
 * cancellable tasks, progress, styling, and the views shown inside the panel. The fixture wraps a
 * page with one button in the overlay's host, and the count of clicks on that button tells whether
 * input got through to the page. Most tests call WLoadingUtils and read the outcome from the
 * shared WLoadingOverlay, through its panel, request and style, while some build the views
 * directly. The clock has to be manual before anything timed is shown, and it is released again
 * afterwards.
 */
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_ui_clock.h"

#include "i18n_fixture.h"
#include "kit_test_util.h"
#include "support/task_outcome.h"
#include "support/theme_in_force.h"
#include "support/wait.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace {

using testsupport::watch;

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kittest::useShippedEnglish();
        // Set before the overlay is built, so that no delay in these tests depends on real time.
        WUiClock::instance().setManual(true);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        button = new QPushButton("under", page);
        // The alignment keeps the button at its natural size in the corner instead of filling the
        // page, so a click on its centre misses the panel.
        column->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // init() returns a function that wraps a page in the overlay's host. The result is the
        // top-level widget, and deleting it in TearDown() takes the page along.
        root = WLoadingUtils::init()(page);
        root->resize(800, 600);
        root->show();
        // The clicks below go to the native window, which has to exist and be exposed to receive
        // them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void TearDown() override
    {
        // The overlay outlives each test, so what it shows is closed before the host under it is
        // deleted.
        WLoadingUtils::dismiss();
        delete root;
        WUiClock::instance().setManual(false);
        kittest::drainEvents();
    }

    // Sends the click to the window rather than to a widget. Qt then finds the receiver itself,
    // which is what shows whether the overlay lets a click through or holds it.
    void clickWindowAt(QPoint position)
    {
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, position);
        kittest::drainEvents();
    }
    // Given in the root's coordinates, as clickWindowAt() expects.
    QPoint buttonCentre() const { return button->mapTo(root, button->rect().center()); }
    // Null when there is no panel or when the panel shows something else, so tests assert on it
    // before its first use where that is in doubt.
    WCustomLoading* customLoading() const
    {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    }

    testsupport::ThemeInForce theme;
    QWidget* root = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
};

} // namespace

// Each message is still up one millisecond before its end and gone at it: the plain toast at 3499
// and 3500 ms. The last case gives its own duration, which replaces the toast's default.
TEST_F(LoadingTest, TimedMessagesCloseAfterTheirDuration)
{
    struct Case {
        const char* name;
        std::function<void()> show;
        int ms;
    };
    const Case cases[] = {
        { "toast", [] { WLoadingUtils::showToast("hello"); }, 3500 },
        { "success", [] { WLoadingUtils::showSuccess(); }, 3000 },
        { "error", [] { WLoadingUtils::showError("bad"); }, 5000 },
        { "toast 1200", [] { WLoadingUtils::showToast("quick", 1200); }, 1200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        WUiClock::instance().advance(c.ms - 1);
        EXPECT_TRUE(WLoadingUtils::isShowing());
        WUiClock::instance().advance(1);
        EXPECT_FALSE(WLoadingUtils::isShowing());
    }
    WLoadingUtils::showSuccess();
    // Without a text of its own, a success message falls back to the English default.
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest()->text, "Done");
}

// A toast takes input only on its own panel. The click on the button beside it counts and leaves
// the toast up, while the tap on the panel closes it and is not passed on to the page.
TEST_F(LoadingTest, ToastLetsClicksThroughAndClosesOnATap)
{
    WLoadingUtils::showToast("hello");
    clickWindowAt(buttonCentre());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(WLoadingUtils::isShowing());

    QWidget* panel = WLoadingOverlay::instance().panel();
    clickWindowAt(panel->geometry().center());
    EXPECT_FALSE(WLoadingUtils::isShowing());
    EXPECT_EQ(clicks, 1);
}

// The callback is for the user's tap alone. Closing the wait from code or replacing it with a
// toast leaves the counter at 0, and the tap on the third wait brings it to 1.
TEST_F(LoadingTest, AWaitClosedByATapTellsItsOwnerAndOnlyThen)
{
    int tapped = 0;
    WLoadingUtils::showLoading(true, std::nullopt, [&tapped] { ++tapped; });
    WLoadingUtils::dismiss();
    WLoadingUtils::showLoading(true, std::nullopt, [&tapped] { ++tapped; });
    WLoadingUtils::showToast("replaces the wait");
    EXPECT_EQ(tapped, 0);

    WLoadingUtils::showLoading(true, std::nullopt, [&tapped] { ++tapped; });
    clickWindowAt(WLoadingOverlay::instance().panel()->geometry().center());
    EXPECT_FALSE(WLoadingUtils::isShowing());
    EXPECT_EQ(tapped, 1);
}

TEST_F(LoadingTest, LoadingBlocksInputUntilDismissedAndANewShowReplacesTheOld)
{
    WLoadingUtils::showLoading(false, QString("wait"));
    clickWindowAt(buttonCentre());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(WLoadingUtils::isShowing());

    WLoadingUtils::showGlobalLoading();
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest()->mask, WLoadingMask::black);
    // A whole minute passes without closing it: a wait has no time limit and ends only when
    // dismissed, replaced or, where allowed, tapped.
    WUiClock::instance().advance(60'000);
    EXPECT_TRUE(WLoadingUtils::isShowing());
    WLoadingUtils::dismiss();
    clickWindowAt(buttonCentre());
    // The same click that was held back before reaches the button now, so the block has gone with
    // the overlay.
    EXPECT_EQ(clicks, 1);
}

// The test completes the work itself, so it can cancel first and let the value arrive afterwards.
// Cancel is not yet offered at 4999 ms and is there at 5999 ms.
TEST_F(LoadingTest, CancellableWaitOffersCancelAfterItsDelayAndDropsTheLateValue)
{
    Completer<int> work;
    // Keeps the context beyond the call, so the flag that a running task would look at can be read
    // after the cancel.
    WAsyncLoadingContextPtr seen;
    bool cancelCalled = false;
    auto result = watch(WLoadingUtils::showAsyncLoading(
        [&](WAsyncLoadingContextPtr context) {
            seen = context;
            return work.future();
        },
        QString("Working"), std::nullopt, [&] { cancelCalled = true; }));

    ASSERT_NE(customLoading(), nullptr);
    WUiClock::instance().advance(4999);
    EXPECT_FALSE(customLoading()->isCancelOffered());
    EXPECT_FALSE(customLoading()->cancelButton()->isVisible());
    WUiClock::instance().advance(1000);
    ASSERT_TRUE(customLoading()->cancelButton()->isVisible());

    customLoading()->cancelButton()->click();
    // The work is still pending here, so the caller's task ends through the cancel alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    ASSERT_TRUE(result->failure);
    try {
        std::rethrow_exception(result->failure);
    } catch (const WException& error) {
        EXPECT_TRUE(error.isCancelledError());
    }
    EXPECT_TRUE(cancelCalled);
    EXPECT_TRUE(seen->cancelled);
    EXPECT_FALSE(WLoadingUtils::isShowing());

    // The task runs on; its end still closes whatever is shown then.
    WLoadingUtils::showToast("later");
    work.complete(42);
    ASSERT_TRUE(testsupport::waitUntil([] { return !WLoadingUtils::isShowing(); }));
    // The 42 is dropped: the result had already ended with the cancellation error and does not
    // gain a value later.
    EXPECT_FALSE(result->value.has_value());
}

TEST_F(LoadingTest, QuickTaskNeverShowsCancelAndFailuresReachTheCaller)
{
    Completer<QString> quick;
    auto ok = watch(WLoadingUtils::showAsyncLoading([&](WAsyncLoadingContextPtr) { return quick.future(); }));
    // Stays below the delay for offering cancel, so the task finishes without the button ever
    // having been offered.
    WUiClock::instance().advance(4000);
    EXPECT_FALSE(customLoading()->isCancelOffered());
    quick.complete("value");
    ASSERT_TRUE(testsupport::waitUntil([&] { return ok->done; }));
    EXPECT_EQ(ok->value, "value");
    EXPECT_FALSE(WLoadingUtils::isShowing());

    auto failing = watch(WLoadingUtils::showAsyncLoadingWithDelay([](WAsyncLoadingContextPtr) -> QCoro::Task<void> {
        throw WException("error", "task failed");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being carried by the returned task.
        co_return;
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failing->done; }));
    EXPECT_EQ(kittest::messageOf(failing->failure), "task failed");
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

// The empty title produces no label at all, while the description, which is not given, falls back
// to the default hint. Cancel is there without the clock having moved.
TEST_F(LoadingTest, UploadingShowsHintAndProgressFromZeroWithCancelAtOnce)
{
    WStream<double> percent;
    Completer<void> work;
    auto result = watch(WLoadingUtils::showAsyncUploading(
        [&](WAsyncLoadingContextPtr) { return work.future(); }, {}, percent, QString()));
    WCustomLoading* view = customLoading();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<QLabel*>("title"), nullptr);
    ASSERT_NE(view->findChild<QLabel*>("description"), nullptr);
    EXPECT_EQ(view->findChild<QLabel*>("description")->text(),
        "It may take a few minutes to generate. You can leave this page and come back later.");
    ASSERT_NE(view->progressBar(), nullptr);
    // The bar starts at zero, before the stream has delivered its first value.
    EXPECT_EQ(view->progressBar()->value(), 0);
    EXPECT_TRUE(view->isCancelOffered());
    percent.add(0.25);
    // Checked straight after add(), with no events run between, so the bar takes a new value
    // immediately.
    EXPECT_DOUBLE_EQ(view->progressBar()->value(), 0.25);
    work.complete();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
}

TEST_F(LoadingTest, DownloadingTitleIsFixedUnlessEmpty)
{
    WStream<double> percent;
    Completer<void> work;
    auto titled = watch(WLoadingUtils::showAsyncDownloading(
        [&](WAsyncLoadingContextPtr) { return work.future(); }, {}, percent, QString("anything")));
    ASSERT_NE(customLoading()->findChild<QLabel*>("title"), nullptr);
    // The text passed in is not shown; the fixed title takes its place.
    EXPECT_EQ(customLoading()->findChild<QLabel*>("title")->text(), "Downloading...");
    work.complete();
    ASSERT_TRUE(testsupport::waitUntil([&] { return titled->done; }));
}

// A new style is held back until a frame is drawn, so the old one is still in force right after
// the call. The repaint requested by update() brings that frame about.
TEST_F(LoadingTest, StyleChangesAfterTheNextFrame)
{
    WLoadingUtils::updateStyle(QColor(0xFF2C2C2E), {}, Qt::white, Qt::white, Qt::white);
    EXPECT_NE(WLoadingOverlay::instance().style().backgroundColor, QColor(0xFF2C2C2E));
    root->update();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return WLoadingOverlay::instance().style().backgroundColor == QColor(0xFF2C2C2E); }, 2000));
    EXPECT_EQ(WLoadingOverlay::instance().style().textColor, QColor(Qt::white));
    // Called for its side effect only: it asks for the default style again, and the wrapping
    // function it returns is not used.
    WLoadingUtils::init();
    root->update();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return WLoadingOverlay::instance().style().backgroundColor == QColor(0xFFE9E9E9); }, 2000));
}

TEST_F(LoadingTest, ThemeStyleAndDefaultSpinnerFollowTheThemeMode)
{
    struct Case {
        WThemeMode mode;
        QColor background;
        QColor content;
    };
    for (const Case& c : { Case { WThemeMode::dark, QColor(0xFF2C2C2E), Qt::white },
             Case { WThemeMode::light, QColor(0xFFE9E9E9), Qt::black } }) {
        // Lives for one round of the loop, so each case sets its own mode and the expected colours
        // come from that theme.
        WThemeModeSwitcher switcher(c.mode);
        QColor text = myColorTheme().text.toQColor();
        ASSERT_EQ(text, c.content);
        // A spinner made without a colour takes the theme's text colour at full strength. The
        // overlay's own indicator, checked below, uses a fainter one.
        EXPECT_EQ(WLoading().color(), text);
        WLoadingUtils::updateStyleForTheme();
        root->update();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return WLoadingOverlay::instance().style().backgroundColor == c.background; }, 2000));
        const WLoadingStyle& style = WLoadingOverlay::instance().style();
        EXPECT_EQ(style.indicatorColor, c.content);
        EXPECT_EQ(style.progressColor, c.content);
        EXPECT_EQ(style.textColor, c.content);
        EXPECT_EQ(style.radius, 8);
        ASSERT_TRUE(style.indicator);
        // The indicator: the theme's text colour at 40 %, radius 14.
        std::unique_ptr<QWidget> indicator(style.indicator(nullptr));
        auto* spinner = qobject_cast<WLoading*>(indicator.get());
        ASSERT_NE(spinner, nullptr);
        EXPECT_EQ(spinner->radius(), 14);
        // The expected colour is made from the theme's text colour, so the comparison covers both
        // the base colour and its transparency.
        text.setAlphaF(0.4);
        EXPECT_EQ(spinner->color(), text);
    }
}

// The second argument makes the pending widget show at once. The description waits: it is absent
// at 6999 ms and there at 7000 ms, with the default text because none was given.
TEST_F(LoadingTest, LoadingWithDetailsAddsTheDescriptionAfterSevenSeconds)
{
    auto* pending = new QLabel("queued");
    WLoadingUtils::showLoadingWithDetails(pending, true);
    auto* view = WLoadingOverlay::instance().panel()->findChild<WLoadingWithDetails*>();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(pending->isHidden());
    WUiClock::instance().advance(6999);
    EXPECT_FALSE(view->detailsShown());
    WUiClock::instance().advance(1);
    EXPECT_TRUE(view->detailsShown());
    EXPECT_EQ(view->findChild<QLabel*>("title"), nullptr);
    ASSERT_NE(view->findChild<QLabel*>("description"), nullptr);
    EXPECT_EQ(view->findChild<QLabel*>("description")->text(), "It may take up to 60 seconds.");
}

TEST_F(LoadingTest, CancelPillFadesInAfterItsDelayAndAnEarlyRemovalLeavesNoTimer)
{
    // Other timers may already be pending on the shared clock, so the count at the end is compared
    // with this one and not with zero.
    const int before = WUiClock::instance().pendingCount();
    auto* view = new WCustomLoading({ .cancelDelayMs = 10000, .color = Qt::black });
    view->show();
    EXPECT_FALSE(view->isCancelOffered());
    // The area is empty until the offer is due, although cancelButton() already returns a button,
    // as the check at 9999 ms shows.
    EXPECT_EQ(view->cancelArea()->child(), nullptr);
    WUiClock::instance().advance(9999);
    EXPECT_FALSE(view->cancelButton()->isVisible());
    WUiClock::instance().advance(1);
    ASSERT_TRUE(view->isCancelOffered());
    EXPECT_TRUE(view->cancelButton()->isVisible());
    // The pill comes in over 400 ms rather than at once.
    EXPECT_TRUE(view->cancelArea()->isSwitching());
    // At the moment of the offer the fade has only begun. After 200 of its 400 ms it stands near
    // 0.5, and after the full 400 ms the switch is over.
    EXPECT_LT(view->cancelArea()->progress(), 0.1);
    WUiClock::instance().advance(200);
    EXPECT_NEAR(view->cancelArea()->progress(), 0.5, 0.05);
    WUiClock::instance().advance(200);
    EXPECT_FALSE(view->cancelArea()->isSwitching());
    delete view;

    auto* early = new WCustomLoading({ .cancelDelayMs = 10000 });
    EXPECT_TRUE(early->hasPendingCancelTimer());
    // Removed before its 10000 ms are up. The view has to take its timer with it, which would
    // otherwise fire for a view that no longer exists.
    delete early;
    EXPECT_EQ(WUiClock::instance().pendingCount(), before);
}

// Neither view names a delay, so cancel is offered from the start. An empty text makes no label
// instead of a blank one, and so the view with a title is taller than the bare one.
TEST_F(LoadingTest, CancelPillIsFilledWithItsColourAndEmptyTextsTakeNoSpace)
{
    WCustomLoading bare({ .title = QString(), .description = QString(), .textColor = QColor(Qt::red) });
    WCustomLoading titled({ .title = QString("Working"), .description = QString(), .textColor = QColor(Qt::red) });
    EXPECT_TRUE(bare.isCancelOffered());
    auto* pill = qobject_cast<WPillButton*>(bare.cancelButton());
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->style(), WPillButton::Style::filled);
    EXPECT_EQ(pill->color(), QColor(Qt::red));
    EXPECT_EQ(bare.findChild<QLabel*>("title"), nullptr);
    EXPECT_EQ(bare.findChild<QLabel*>("description"), nullptr);
    EXPECT_GT(titled.sizeHint().height(), bare.sizeHint().height());

    // Without an overlay text colour the pill takes the theme's neutral1 (the body text here).
    WCustomLoading plain({});
    EXPECT_EQ(plain.cancelColor(), QColor(Qt::black));
}

TEST_F(LoadingTest, ProgressBarIsNeutralOnItsTrackAndShowsNothingWithoutAStream)
{
    // Asking for the percentage is not enough: without a stream to read from there is no bar.
    WCustomLoading none({ .showPercent = true });
    EXPECT_EQ(none.progressBar(), nullptr);
    WStream<double> percent;
    WCustomLoading bar({ .showPercent = true, .percent = percent });
    ASSERT_NE(bar.progressBar(), nullptr);
    EXPECT_EQ(bar.progressBar()->value(), 0);
    // The expected alpha goes through QColor as well, because QColor rounds its components and a
    // plain 0.9 need not compare equal.
    EXPECT_EQ(bar.progressBar()->color().alphaF(), QColor::fromRgbF(0, 0, 0, 0.9).alphaF());
    EXPECT_GE(bar.progressBar()->minimumWidth(), 220);
}

// The view stays at its given size of 40 up to 6999 ms and widens to 220 at 7000 ms, when the
// description comes in.
TEST_F(LoadingTest, LoadingWithDetailsWidensAfterSevenSeconds)
{
    WLoadingWithDetails view({ .size = 40, .description = QString("Long wait") });
    view.show();
    EXPECT_EQ(view.panelWidth(), 40);
    EXPECT_EQ(view.width(), 40);
    WUiClock::instance().advance(6999);
    EXPECT_EQ(view.width(), 40);
    WUiClock::instance().advance(1);
    EXPECT_EQ(view.panelWidth(), 220);
    EXPECT_EQ(view.width(), 220);

    WLoadingWithDetails pending({ .size = 40, .pendingWidget = new QLabel("queued"), .showPending = true });
    pending.show();
    // A pending widget needs the room immediately, so this view is wide without the clock being
    // advanced.
    EXPECT_EQ(pending.width(), 220);
}

TEST(AsyncLoadingContext, TextForm)
{
    WAsyncLoadingContext context;
    EXPECT_EQ(context.toString(), "WAsyncLoadingContext{cancelled: false}");
    context.cancelled = true;
    EXPECT_EQ(context.toString(), "WAsyncLoadingContext{cancelled: true}");
}

// Runs without the fixture, so no host exists and there is no panel. The message still counts as
// showing, and its timer ends it after 5000 ms as it would with a host.
TEST(LoadingOverlayWithoutHost, TimedMessagesStillEnd)
{
    WUiClock::instance().setManual(true);
    WLoadingUtils::showError("offline");
    EXPECT_TRUE(WLoadingUtils::isShowing());
    EXPECT_EQ(WLoadingOverlay::instance().panel(), nullptr);
    WUiClock::instance().advance(5000);
    EXPECT_FALSE(WLoadingUtils::isShowing());
    // There is no teardown to do this here, and later tests in the process share the clock.
    WUiClock::instance().setManual(false);
}
