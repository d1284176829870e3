/*
 * Tests the delayed first request for a store review. ReviewUtilsExtension holds one pending
 * timer; when it fires with first_review unset, the review service is asked and the flag ends up
 * true. ManualClock moves time, WFakeReviewService counts the calls, and the preferences sit in a
 * directory wiped before each test. The timer and the service are global, so both SetUp and
 * TearDown clear the timer.
 */
#include "kit/store/w_storage_utils.h"
#include "notes/generation/review_utils_extension.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "support/manual_clock.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

// The first-review timer on the kit's clock, with the default delay of 8000 ms (no configuration
// holder) and a store prompt that is always available.
class ReviewTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString dir
            = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("review_timer");
        // A first_review flag left by an earlier run would keep setupReview from starting a timer.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        review = std::make_shared<WFakeReviewService>();
        WPlatformServices::setReviewService(review);
        ReviewUtilsExtension::clearSetupReview();
    }
    void TearDown() override
    {
        // Cancelled first, so the timer cannot fire once the service and the storage have been
        // reset.
        ReviewUtilsExtension::clearSetupReview();
        WPlatformServices::reset();
        WStorageUtils::resetForTests();
    }

    void advance(qint64 ms)
    {
        clock.advance(std::chrono::milliseconds(ms));
        // Lets work queued by the timer run. Without it a check for zero requests could pass
        // simply because nothing had been processed yet.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static std::optional<bool> firstReview() { return WStorageUtils::getBool(QStringLiteral("first_review")); }

    testsupport::ManualClock clock;
    std::shared_ptr<WFakeReviewService> review;
};

} // namespace

TEST_F(ReviewTimerTest, ASecondSetupKeepsTheFiringTime)
{
    ReviewUtilsExtension::setupReview();
    EXPECT_TRUE(ReviewUtilsExtension::isActive());
    advance(5000);
    // The timer began at 0, so it is due at 8000; a restart here would move it to 13000. The steps
    // 5000 + 2999 stop at 7999, and one more millisecond fires it.
    ReviewUtilsExtension::setupReview();
    advance(2999);
    EXPECT_EQ(review->requests, 0);
    advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return review->requests == 1; }));
    EXPECT_FALSE(ReviewUtilsExtension::isActive());
    EXPECT_EQ(firstReview(), true);
    // Once asked for, a further setup starts nothing.
    ReviewUtilsExtension::setupReview();
    EXPECT_FALSE(ReviewUtilsExtension::isActive());
}

TEST_F(ReviewTimerTest, ClearedBeforeTheDelayNothingIsAskedAndTheFlagStaysUnset)
{
    ReviewUtilsExtension::setupReview();
    advance(7999);
    ReviewUtilsExtension::clearSetupReview();
    EXPECT_FALSE(ReviewUtilsExtension::isActive());
    // Runs well past the original due time. Zero availability checks show that the service was not
    // even approached.
    advance(10000);
    EXPECT_EQ(review->requests, 0);
    EXPECT_EQ(review->availabilityChecks, 0);
    // Accepts both a flag that was never written and one stored as false.
    EXPECT_FALSE(firstReview().value_or(false));
}

TEST_F(ReviewTimerTest, AFlagSetMeanwhileMeansNothingIsShownWhenTheTimerFires)
{
    ReviewUtilsExtension::setupReview();
    // Written after setup has already looked at the flag, so the timer has to read it again when
    // it fires, before it turns to the service.
    testsupport::await(WStorageUtils::putBool(QStringLiteral("first_review"), true));
    advance(8000);
    EXPECT_FALSE(ReviewUtilsExtension::isActive());
    EXPECT_EQ(review->availabilityChecks, 0);
    EXPECT_EQ(review->requests, 0);
    EXPECT_EQ(firstReview(), true);

    // Asking at once sets the flag whatever it was, and cancels a pending timer.
    testsupport::await(WStorageUtils::remove(QStringLiteral("first_review")));
    // The flag was removed just above; with it still set, setup would start no timer and there
    // would be nothing to cancel.
    ReviewUtilsExtension::setupReview();
    ReviewUtilsExtension::clearSetupAndReviewNow();
    EXPECT_FALSE(ReviewUtilsExtension::isActive());
    ASSERT_TRUE(testsupport::waitUntil([&] { return review->requests == 1; }));
    EXPECT_EQ(firstReview(), true);
    advance(8000);
    EXPECT_EQ(review->requests, 1);
}
