/*
 * Tests the UI helpers for clipboard, toasts, frames, focus, widget wrappers and small text and
 * size checks. The fixture shows a real window inside an overlay host and puts WUiClock in manual
 * mode; helpers run against it, and toasts are read back from the current overlay request. The
 * clock is one shared instance, so TearDown() returns it to real time, which the last test depends
 * on.
 */
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/ui/w_widget_extension.h"
#include "kit/w_locale_utils.h"

#include "i18n_fixture.h"
#include "kit_test_util.h"
#include "support/task_outcome.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testsupport::watch;

namespace {

class CoreUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The toast expectations below are the shipped English texts.
        kittest::useShippedEnglish();
        WUiClock::instance().setManual(true);
        root = new WLoadingOverlayHost(new QWidget);
        root->resize(600, 400);
        root->show();
        // Painting and focus need a window that is really on screen, so a test does not go on
        // without one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void TearDown() override
    {
        // The overlay is dismissed while its host still exists, and the events are drained last to
        // clear what the deletion left in the queue.
        WLoadingUtils::dismiss();
        delete root;
        WUiClock::instance().setManual(false);
        kittest::drainEvents();
    }

    std::optional<QString> toastText() const
    {
        const auto request = WLoadingOverlay::instance().currentRequest();
        // Another kind of overlay also gives no value, so comparing with a text checks the kind as
        // well.
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    QWidget* root = nullptr;
};

} // namespace

TEST_F(CoreUtilsTest, CopyWritesHtmlBesidePlainTextAndShowsTheToast)
{
    testsupport::await(WCoreUtils::copy("plain", { .html = QString("<b>rich</b>") }));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), "plain");
    EXPECT_TRUE(data->hasHtml());
    EXPECT_EQ(data->html(), "<b>rich</b>");
    EXPECT_EQ(toastText(), "Content copied to clipboard");
}

TEST_F(CoreUtilsTest, CopyWithBlankHtmlWritesPlainTextOnly)
{
    // HTML of blanks only counts as none, and a toast text given here replaces the default one.
    testsupport::await(WCoreUtils::copy("just text", { .html = QString("   "), .toastText = QString("Copied!") }));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), "just text");
    EXPECT_FALSE(data->hasHtml());
    EXPECT_EQ(toastText(), "Copied!");
}

TEST_F(CoreUtilsTest, ReadingAnEmptyClipboardToastsAndAnswersNone)
{
    QApplication::clipboard()->clear();
    EXPECT_EQ(testsupport::await(WCoreUtils::getTextFromClipboard()), std::nullopt);
    EXPECT_EQ(toastText(), "The clipboard has no text");
    QApplication::clipboard()->setText("hello");
    EXPECT_EQ(testsupport::await(WCoreUtils::getTextFromClipboard()), "hello");
}

TEST_F(CoreUtilsTest, NextTickWaitsSixteenMilliseconds)
{
    bool called = false;
    auto tick = watch(WCoreUtils::nextTick([&] { called = true; }));
    // One millisecond short of the 16, so the callback must still be waiting.
    WUiClock::instance().advance(15);
    EXPECT_FALSE(called);
    WUiClock::instance().advance(1);
    EXPECT_TRUE(called);
    EXPECT_TRUE(tick->done);
}

TEST_F(CoreUtilsTest, PostFrameCallbackWaitsForTheNextFrameWithoutAskingForOne)
{
    int calls = 0;
    WCoreUtils::addPostFrameCallback([&](qint64 stamp) {
        EXPECT_GE(stamp, 0);
        ++calls;
    });
    // No repaint has been requested, so the callback stays pending even after the queue is empty.
    kittest::drainEvents();
    EXPECT_EQ(calls, 0);
    root->update();
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls == 1; }));
    // A second frame must not call it again: the callback is for one frame only.
    root->update();
    kittest::drainEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(CoreUtilsTest, HideKeyboardTakesTheFocusAway)
{
    auto* field = new QLineEdit(root);
    field->show();
    // A widget gets the keyboard focus only in the active window.
    QApplication::setActiveWindow(root);
    field->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
    WCoreUtils::hideKeyboard();
    EXPECT_FALSE(field->hasFocus());
    field->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
    WCoreUtils::hideKeyboardAndUnFocus(field);
    EXPECT_FALSE(field->hasFocus());
    // A null widget is accepted.
    WCoreUtils::hideKeyboardAndUnFocus(nullptr);
}

TEST(WidgetExtension, WrappersAndRadiusOfZero)
{
    auto* view = new QLabel("x");
    // A radius of zero or less returns the view itself, without a wrapper.
    EXPECT_EQ(WWidgetExtension::withRadius(view, 0), view);
    EXPECT_EQ(WWidgetExtension::withRadius(view, -3), view);
    // The wrapper becomes the view's parent, so this pointer owns both and the label needs no
    // delete.
    std::unique_ptr<QWidget> rounded(WWidgetExtension::withRadius(view, 8));
    EXPECT_EQ(view->parentWidget(), rounded.get());
    std::unique_ptr<QWidget> padded(WWidgetExtension::withPadding(new QLabel("y"), QMargins(4, 5, 6, 7)));
    EXPECT_EQ(padded->layout()->contentsMargins(), QMargins(4, 5, 6, 7));
    std::unique_ptr<QWidget> shadowed(WWidgetExtension::withShadow(new QLabel("z"),
        { WBoxShadow { .color = WColor(0x28000000), .offset = QPointF(0, 2), .blurRadius = 8 } }, 12, Qt::white));
    // A blur of 8 with an offset of 2 reserves 10 on all four sides, even left and right, where
    // the offset is 0.
    EXPECT_EQ(shadowed->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
}

TEST(ResourceExtension, TextTests)
{
    // Only the first letter of the whole text is raised; the second word stays in lower case.
    EXPECT_EQ(WResourceExtension::startCase("hELLO wORLD"), "Hello world");
    EXPECT_EQ(WResourceExtension::startCase("q"), "Q");
    EXPECT_EQ(WResourceExtension::startCase(""), "");
    EXPECT_TRUE(WResourceExtension::isSvgImage("images/a.svg"));
    EXPECT_TRUE(WResourceExtension::isAssetImage("images/a.png"));
    // A bare PNG name is not an image here, while an SVG is recognised without the images folder.
    EXPECT_FALSE(WResourceExtension::isImage("a.png"));
    EXPECT_TRUE(WResourceExtension::isImage("a.svg"));
    // The limit is inclusive: 50 counts as a visible keyboard, 49 does not.
    EXPECT_FALSE(WMediaQueryDataExtension::isKeyboardVisible(49));
    EXPECT_TRUE(WMediaQueryDataExtension::isKeyboardVisible(50));
}


// Real time: a wait longer than Qt's int milliseconds is capped, not wrapped into a short one.
TEST(WUiClockRealTime, AWaitBeyondIntMillisecondsDoesNotWrapAround)
{
    ASSERT_FALSE(WUiClock::instance().isManual());
    bool early = false;
    bool marker = false;
    // 2^32 + 1 cut down to 32 bits would be 1 ms.
    WUiTimer far = WUiClock::instance().singleShot((qint64(1) << 32) + 1, nullptr, [&] { early = true; });
    // The returned timer is dropped at once and the action is still expected to run, so the handle
    // does not keep the wait alive.
    WUiClock::instance().singleShot(20, nullptr, [&] { marker = true; });
    // Timers fire in due order: a wrapped 1 ms wait would come before the 20 ms one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return marker; }));
    EXPECT_FALSE(early);
    // The long wait is still pending and its action refers to a local variable, so it must be
    // cancelled before the test returns.
    far.cancel();
}
