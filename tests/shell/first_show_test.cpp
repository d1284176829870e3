#include "shell/startup/first_show.h"

#include "support/manual_clock.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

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

TEST_F(FirstShowTest, WorkForAfterTheFirstFrameWaitsForTheShownWindowToDraw)
{
    QStringList ran;
    auto work = [&ran](const char* name) { return [&ran, name] { ran.append(QString::fromLatin1(name)); }; };
    QObject owner;

    // No show asked for (a page outside the app's window): the next turn.
    FirstShow::instance().afterFirstFrame(&owner, work("alone"));
    EXPECT_TRUE(ran.isEmpty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, QStringList { QStringLiteral("alone") });

    // A show expected while the interface is built: held through the show until the window has
    // drawn its first frame; work whose owner went is dropped.
    FirstShow::instance().resetForTests();
    ran.clear();
    QWidget window;
    window.resize(200, 100);
    QObject page;
    auto gone = std::make_unique<QObject>();
    FirstShow::instance().expect();
    FirstShow::instance().hold(&page);
    // The first piece stands for an event that arrives while it runs.
    FirstShow::instance().afterFirstFrame(&owner, [&ran, &owner] {
        ran.append(QStringLiteral("settings"));
        QMetaObject::invokeMethod(&owner, [&ran] { ran.append(QStringLiteral("input")); }, Qt::QueuedConnection);
    });
    FirstShow::instance().afterFirstFrame(gone.get(), work("gone"));
    FirstShow::instance().whenReady([&window] { window.show(); });
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());
    FirstShow::instance().release(&page);
    FirstShow::instance().afterFirstFrame(&owner, work("duties"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs before the frame";
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran.size() == 3; }));
    // One piece per event-loop turn, in order: what arrived meanwhile is served between them.
    EXPECT_EQ(ran, (QStringList { QStringLiteral("settings"), QStringLiteral("input"), QStringLiteral("duties") }));

    // Once drawn: the next turn.
    ran.clear();
    FirstShow::instance().afterFirstFrame(&owner, work("later"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, QStringList { QStringLiteral("later") });
}

TEST_F(FirstShowTest, WorkForAfterTheFirstFrameRunsAtTheLimitWhenNoFrameComes)
{
    int runs = 0;
    QObject owner;
    FirstShow::instance().afterFirstFrame(&owner, [&runs] { ++runs; });
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(runs, 1);
    FirstShow::instance().resetForTests();
    runs = 0;
    FirstShow::instance().expect();
    FirstShow::instance().afterFirstFrame(&owner, [&runs] { ++runs; });
    ask(); // shown, but nothing draws
    clock.advance(std::chrono::milliseconds(FirstShow::kHoldLimitMs - 1));
    EXPECT_EQ(runs, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(runs, 1);
}
