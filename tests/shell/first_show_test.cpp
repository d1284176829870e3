#include "shell/startup/first_show.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FirstShowTest : public ::testing::Test {
protected:
    void SetUp() override { FirstShow::instance().resetForTests(); }
    void TearDown() override { FirstShow::instance().resetForTests(); }

    // Asks for the show and counts how often it runs.
    void ask()
    {
        FirstShow::instance().whenReady([this] { ++shows; });
    }

    testsupport::ManualClock clock;
    int shows = 0;
};

} // namespace

TEST_F(FirstShowTest, ShowsOnceWhenTheLastHoldEndsOrAtOnceWithoutOne)
{
    ask();
    EXPECT_EQ(shows, 1);

    FirstShow::instance().resetForTests();
    shows = 0;
    QObject page;
    auto other = std::make_unique<QObject>();
    FirstShow::instance().hold(&page);
    FirstShow::instance().hold(other.get());
    ask();
    EXPECT_EQ(shows, 0);
    FirstShow::instance().release(&page);
    EXPECT_EQ(shows, 0);
    // A holder that goes releases its hold.
    other.reset();
    EXPECT_EQ(shows, 1);
    // Once shown, holds and releases change nothing.
    FirstShow::instance().hold(&page);
    EXPECT_FALSE(FirstShow::instance().isHeld());
    FirstShow::instance().release(&page);
    ask();
    EXPECT_EQ(shows, 1);
}

TEST_F(FirstShowTest, AHoldThatDoesNotEndIsCutOffAtTheLimit)
{
    QObject page;
    FirstShow::instance().hold(&page);
    ask();
    clock.advance(std::chrono::milliseconds(FirstShow::kHoldLimitMs - 1));
    EXPECT_EQ(shows, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(shows, 1);
    FirstShow::instance().release(&page);
    clock.advance(std::chrono::milliseconds(FirstShow::kHoldLimitMs));
    EXPECT_EQ(shows, 1);
}
