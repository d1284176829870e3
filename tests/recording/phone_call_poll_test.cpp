// The home page's background poll of recorded calls, over the real phone-call store and the
// stand-in server.
#include "phone_fixture.h"

#include "shell/home/home_startup.h"
#include "shell/home/home_timings.h"
#include "shell/home/phone_call_poll.h"

#include <QSignalSpy>

using namespace phonetest;

namespace {

constexpr qint64 kHourMs = 3600000;
// Used both as the poll's interval and as the step of tick(), so one step of the clock fires one
// tick.
constexpr qint64 kPeriodMs = 5000;

class PhoneCallPollTest : public PhoneFixture {
protected:
    void TearDown() override
    {
        // The poll goes first, while what the base fixture provides is still in place.
        poll.reset();
        PhoneFixture::TearDown();
    }

    // A call made on the stand-in `hoursOld` hours before the poll starts, with a status.
    CallModel call(double hoursOld, qint64 status)
    {
        Json body = { { "from", "4155550100" }, { "to", "4155550199" } };
        CallModel made = await(PhoneCallApis::instance().makeACall(body));
        // The server gets the same status as the local copy, so a refresh does not change the call
        // by itself.
        server.setCallStatus(made.remote_id->toLongLong(), int(status));
        made.status = status;
        // An age of 13 hours puts the creation 46,800,000 ms before kStartMs.
        made.created_time = WDateTime::fromMillisecondsSinceEpoch(kStartMs - qint64(hoursOld * kHourMs));
        return await(provider->addCall(made));
    }

    void startPoll(qint64 maxCount = 30)
    {
        poll = std::make_unique<PhoneCallPoll>(
            PhoneCallPoll::Options {
                .now = [] { return kStartMs; }, .intervalMs = kPeriodMs, .maxRefreshCount = maxCount },
            nullptr);
        poll->start();
    }

    // One period on, and the tick's requests answered.
    void tick()
    {
        WUiClock::instance().advance(kPeriodMs);
        // Needs the server to answer. A test that holds a request has to advance the clock itself,
        // or this wait would time out.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !poll->isBusy(); }));
    }

    // Refreshes and notebook fetches share one path and differ only in the "type" query value, so
    // they are told apart here.
    int asked(const CallModel& call, const QString& type = QStringLiteral("call"))
    {
        int count = 0;
        for (const testserver::LoggedRequest& request :
            server.requests(QStringLiteral("/rest/zub_outgoing_call/") + *call.remote_id, QStringLiteral("GET")))
            count += request.queryValue(QStringLiteral("type")) == type ? 1 : 0;
        return count;
    }

    std::unique_ptr<PhoneCallPoll> poll;
};

} // namespace

TEST_F(PhoneCallPollTest, OldCallsAreLeftUnlessFinishedAndThePollEndsWhenNoneIsLeft)
{
    const CallModel oldRecording = call(13, 2);
    const CallModel oldFinished = call(13, 3);
    // Status 4 is not asked about even at one hour old, so here it is the status and not the age
    // that excludes the call.
    const CallModel recentEnded = call(1, 4);
    server.finishCall(oldFinished.remote_id->toLongLong());
    startPoll();
    QSignalSpy fetched(poll.get(), &PhoneCallPoll::notebookFetched);

    tick();
    EXPECT_EQ(asked(oldFinished, QStringLiteral("notebook")), 1);
    EXPECT_EQ(asked(oldRecording), 0);
    EXPECT_EQ(asked(recentEnded), 0);
    EXPECT_EQ(fetched.count(), 1);
    EXPECT_EQ(Services::get<NotebookServices>().list().size(), 1);
    // The finished call leaves the store once its notebook is fetched: three calls become two.
    EXPECT_EQ(provider->calls().size(), 2);
    // The tick that handles the last call does not stop the timer; the next one finds nothing to
    // do and stops it.
    EXPECT_TRUE(poll->isRunning());

    // Nothing left that needs attention: the timer stops.
    tick();
    EXPECT_FALSE(poll->isRunning());
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_outgoing_call/") + *oldRecording.remote_id), 0);
}

TEST_F(PhoneCallPollTest, ACallIsHandledAtMostTheLimitAndTheCallPagesCallNever)
{
    const CallModel ringing = call(1, 0);
    const CallModel followed = call(1, 0);
    // Same age and status as the other call, so being the current call is the only reason it is
    // skipped.
    provider->setCurrentCall(followed);
    startPoll(3);
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(asked(ringing), 3);
    // The count is kept under the local id, while the requests go by the remote id.
    EXPECT_EQ(poll->refreshCount(*ringing.id), 3);
    EXPECT_EQ(asked(followed), 0);
    EXPECT_TRUE(poll->isRunning()) << "the calls still need attention, the poll only leaves them alone";
}

TEST_F(PhoneCallPollTest, ARefreshGivingNoneIsNeverRetried)
{
    CallModel unknown = call(1, 0);
    // With its row gone from the server, the refresh finds no call, which is different from a
    // request that fails.
    server.store().remove(QStringLiteral("zub_outgoing_call"), unknown.remote_id->toLongLong());
    startPoll();
    tick();
    EXPECT_EQ(asked(unknown), 1);
    EXPECT_TRUE(poll->failedRemoteIds().contains(*unknown.remote_id));
    tick();
    EXPECT_EQ(asked(unknown), 1);
    // A call known to be missing no longer needs attention, so the poll stops, unlike with a call
    // that reached its limit.
    EXPECT_FALSE(poll->isRunning());
}

TEST_F(PhoneCallPollTest, ABusyTickIsSkippedAndAFailureEndsOnlyItsTick)
{
    const CallModel ringing = call(1, 0);
    const QString path = QStringLiteral("/rest/zub_outgoing_call/") + *ringing.remote_id;
    startPoll();
    server.script(QStringLiteral("GET"), path, Scripted::hold().times(1));
    WUiClock::instance().advance(kPeriodMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(poll->isBusy());
    // Two more periods pass while the first request is still held.
    WUiClock::instance().advance(2 * kPeriodMs);
    kittest::drainEvents();
    EXPECT_EQ(server.count(path), 1) << "ticks while busy ask nothing";
    server.releaseHeld();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !poll->isBusy(); }));

    server.script(QStringLiteral("GET"), path, Scripted::http(500).times(1));
    tick();
    EXPECT_EQ(server.count(path), 2);
    EXPECT_FALSE(poll->isBusy());
    EXPECT_TRUE(poll->failedRemoteIds().isEmpty()) << "a failure is not a missing call";
    tick();
    // The held request, the failed one and this retry make three.
    EXPECT_EQ(server.count(path), 3);
}

TEST_F(PhoneCallPollTest, TheHomePagePollsOnlyForASignedInUserAndFetchesTheNewTranscript)
{
    HomeTimings timings;
    timings.sourcePaceMs = 1;
    HomeTimings::setForTests(timings);
    const CallModel finished = call(1, 3);
    server.finishCall(finished.remote_id->toLongLong());

    WKeys::instance().unmount(m_users.get());
    {
        // The block destroys this startup before the user signs in and a second one is built.
        HomeStartup startup(false);
        await(startup.initPhoneCall());
        EXPECT_FALSE(startup.phoneCallPoll()->isRunning());
    }
    signIn();
    // Starts with no calls in memory, so the one found later must have been loaded.
    PhoneCallProvider fresh;
    WKeys::instance().unmount(provider);
    WKeys::instance().mount(&fresh);
    auto startup = std::make_unique<HomeStartup>(false);
    await(startup->initPhoneCall());
    ASSERT_EQ(fresh.calls().size(), 1) << "the calls come back from the local database";
    ASSERT_TRUE(startup->phoneCallPoll()->isRunning());
    // The new source's transcript is what the home page fetches next.
    const QString transcript = QStringLiteral("/files/source/transcript/call_%1.json").arg(*finished.remote_id);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The clock is manual, so the condition itself moves it 100 ms per check; otherwise no
            // timer would fire during the wait.
            WUiClock::instance().advance(100);
            return server.count(transcript, QStringLiteral("GET")) == 1;
        },
        20000));
    // The page going takes its poll along.
    QPointer<PhoneCallPoll> running = startup->phoneCallPoll();
    startup.reset();
    EXPECT_FALSE(running);
    // Unmounted before the local provider goes out of scope, so the key does not keep pointing at
    // it.
    WKeys::instance().unmount(&fresh);
    // The timings are shared beyond this test, so the defaults are put back.
    HomeTimings::setForTests({});
}
