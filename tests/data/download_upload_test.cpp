// The upload runner shares the download helpers' cancellable page dialog.
#include "data/net/upload/upload_utils.h"
#include "kit/async/completer.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_ui_clock.h"

#include "support/task_outcome.h"
#include "support/theme_in_force.h"
#include "support/wait.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using testsupport::watch;

// Drives the upload runner with a manual clock and animations off, so a dialog closes only when a
// test advances time or clicks cancel, not after some real delay.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNavigator::setAnimationsEnabled(false);
        WUiClock::instance().setManual(true);
        page = new QLabel("page");
        navigator = new WNavigator(page);
        navigator->resize(600, 400);
        navigator->show();
    }
    void TearDown() override
    {
        delete navigator;
        WUiClock::instance().setManual(false);
        // Several rounds, because handling one posted event can post another, and leftovers would
        // otherwise run inside the next test.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    LoadingDialog* dialog() const
    {
        // Null both when only the page is on the stack and when the top route shows something
        // other than a loading dialog.
        return navigator->canPop() ? qobject_cast<LoadingDialog*>(navigator->currentRoute()->view()) : nullptr;
    }

    testsupport::ThemeInForce theme;
    QLabel* page = nullptr;
    WNavigator* navigator = nullptr;
};

} // namespace

TEST_F(UploadTest, TheDialogShowsProgressAndClosesOnTheNextTickAfterTheUpload)
{
    Completer<QString> work;
    WStream<double> progress;
    auto result = watch(UploadUtils::upload(
        page, [&] { return work.future(); }, {}, progress));
    ASSERT_NE(dialog(), nullptr);
    progress.add(0.42);
    // The -1 makes a missing progress value fail the comparison instead of reading an empty
    // optional.
    EXPECT_DOUBLE_EQ(dialog()->progressValue().value_or(-1), 0.42);
    work.complete("gs://bucket/key");
    // Advancing by 0 runs what is due without moving time: the upload has finished, yet dialog and
    // task must both hold until the 16 ms step.
    WUiClock::instance().advance(0);
    EXPECT_NE(dialog(), nullptr);
    EXPECT_FALSE(result->done);
    WUiClock::instance().advance(16);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, "gs://bucket/key");
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(UploadTest, CancelClosesAtOnceRunsOnCancelAndStillWaitsForTheUploadsFailure)
{
    Completer<int> work;
    bool cancelled = false;
    auto result = watch(UploadUtils::upload(
        page, [&] { return work.future(); }, [&] { cancelled = true; }, {}));
    ASSERT_NE(dialog(), nullptr);
    dialog()->cancelButton()->click();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(navigator->canPop());
    // Cancelling takes the dialog down but does not end the task, which stays pending until the
    // upload itself reports its failure.
    WUiClock::instance().advance(0);
    EXPECT_FALSE(result->done);

    // Something else opened meanwhile stays: the dialog is already marked closed.
    auto other = new QLabel("other dialog");
    // This route would be the one popped if the runner closed its dialog a second time, and the
    // final canPop() check would then fail.
    WNavigatorUtils::showDialog(page, other);
    work.completeError(WException("cancelled", "upload stopped"));
    WUiClock::instance().advance(16);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->message, "upload stopped");
    EXPECT_TRUE(navigator->canPop());
}
