// The home page's watch over the recording: the notebook opened after a stop, the automatic stops
// in the background and the resume after an interruption, on manual time.
#include "shell/home/home_recording_watch.h"
#include "support/services/bare_services.h"

#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"

#include "kit/async/spawn.h"
#include "support/wait.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A recording whose state, id and length the test sets; it logs what it is asked to do.
class WatchedRecording : public testsupport::BareRecordingServices {
public:
    // By default a recording is under way, 10 s long, well over the 2 s a stop needs to open its
    // notebook. A test changes only the values it is about.
    QString current = QStringLiteral("record");
    QString id = QStringLiteral("rec1");
    double seconds = 10;
    bool resumeAnswer = true;
    // Held until the test lets the stopped recording count as saved.
    bool session = true;
    // The requests in order. The tests compare the whole list, so a second stop or an unwanted
    // resume fails them too.
    QStringList calls;
    QString state() const override { return current; }
    bool hasSession() const override { return session; }
    std::optional<QString> recordingId() const override { return id; }
    double duration() const override { return seconds; }
    // The state moves to "record" before the answer is given, and the logged name keeps the flag:
    // `resume(true)` is written as "resume(background)".
    QCoro::Task<bool> resume(bool isInterrupted) override
    {
        calls.append(isInterrupted ? QStringLiteral("resume(background)") : QStringLiteral("resume"));
        current = QStringLiteral("record");
        co_return resumeAnswer;
    }
    // Sets the state but emits no signal and leaves `session` alone. A test can thus hold the
    // moment between stopped and saved, and has to emit `recorderStateChanged` or `changed`
    // itself.
    QCoro::Task<bool> stop() override
    {
        calls.append(QStringLiteral("stop"));
        current = QStringLiteral("stop");
        co_return true;
    }
};

class WatchedSources : public testsupport::BareSourceServices {
public:
    // Given for whichever notebook is asked about; the argument is ignored.
    std::optional<SourceModel> notebookSource;
    std::optional<SourceModel> selected;
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel&) const override { return notebookSource; }
    std::optional<SourceModel> selectedAudioSource() const override { return selected; }
};

// The notebook id 5 matches the notebook the fixture hands to the watcher.
SourceModel watchSource(const QString& type)
{
    SourceModel source;
    source.id = 9;
    source.nid = 5;
    source.type = type;
    return source;
}

// Several passes, because handling one event can post another. The count is fixed, so nothing here
// waits on real time.
void watchDrain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class HomeRecordingWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes are registered and the clock made manual before the navigator and the watcher
        // are built, so that neither meets other services or runs a timer on real time.
        Services::resetForTests();
        recording = std::make_shared<WatchedRecording>();
        sources = std::make_shared<WatchedSources>();
        sources->notebookSource = watchSource(QStringLiteral("audio2"));
        Services::set<RecordingServices>(recording);
        Services::set<SourceServices>(sources);
        WUiClock::instance().setManual(true);
        WNavigator::setAnimationsEnabled(false);
        WNavigatorObserver::resetForTesting();
        content = new QLabel("home");
        host = new MacDesktopSubPageHost(content);
        navigator = new WNavigator(host, { &observer });
        navigator->resize(600, 400);
        navigator->show();
        NotebookModel notebook;
        notebook.id = 5;
        lastCreated = notebook;
        watcher = new HomeRecordingWatch(content, QStringLiteral("watch-test"));
        watcher->setLastCreatedNotebook(lastCreated);
        // The watcher is also the context object, so both connections end when TearDown deletes
        // it.
        QObject::connect(watcher, &HomeRecordingWatch::openNotebookRequested, watcher,
            [this](const NotebookModel& opened, bool replace) {
                // Gives "5" for a plain opening and "5 replace" for a replacing one. Expecting "5"
                // therefore also checks that `replace` was false.
                opens.append(QStringLiteral("%1%2").arg(opened.id.value_or(0)).arg(replace ? " replace" : ""));
            });
        QObject::connect(watcher, &HomeRecordingWatch::resumed, watcher, [this] { ++resumes; });
    }

    void TearDown() override
    {
        // The watcher was given `content`, so it goes while the page widgets still exist. The
        // drain then runs what is still queued before manual time and the fake services are taken
        // away.
        delete watcher;
        MacDesktopSubPageController::instance().resetForTesting();
        delete navigator;
        watchDrain();
        WUiClock::instance().setManual(false);
        Services::resetForTests();
    }

    // The task is spawned, not awaited. The first test checks for the record page right after this
    // call, so the opening must take effect before the task first suspends.
    void openRecordPage() { spawn(showMacDesktopSubPage(content, new QLabel("recording"), QStringLiteral("record")), "test"); }

    // Lets the next frame and the step after it run, then moves time on by `ms`.
    void settle(qint64 ms)
    {
        watchDrain();
        WUiClock::instance().advance(ms);
        watchDrain();
    }

    std::shared_ptr<WatchedRecording> recording;
    std::shared_ptr<WatchedSources> sources;
    WNavigatorObserver observer;
    QLabel* content = nullptr;
    MacDesktopSubPageHost* host = nullptr;
    WNavigator* navigator = nullptr;
    HomeRecordingWatch* watcher = nullptr;
    std::optional<NotebookModel> lastCreated;
    QStringList opens;
    int resumes = 0;
};

} // namespace

TEST_F(HomeRecordingWatchTest, ALongEnoughStopClosesTheRecordingPageAndOpensTheNotebookHalfASecondLater)
{
    openRecordPage();
    ASSERT_TRUE(isMacDesktopRecordPageOpen());
    // The fake does not tie its state to its signals, so both are set by hand, the state first, so
    // that a slot reading `state()` agrees with the signal.
    recording->current = QStringLiteral("stop");
    emit recording->recorderStateChanged(QStringLiteral("stop"));
    // One millisecond short of the delay nothing may have happened yet. The single millisecond
    // added below lands exactly on it, and the page closes and the notebook opens in that same
    // step.
    settle(HomeRecordingWatch::kOpenDelayMs - 1);
    EXPECT_TRUE(opens.isEmpty());
    EXPECT_TRUE(isMacDesktopRecordPageOpen());
    WUiClock::instance().advance(1);
    watchDrain();
    EXPECT_EQ(opens, QStringList({ QStringLiteral("5") }));
    EXPECT_FALSE(isMacDesktopRecordPageOpen());
}

TEST_F(HomeRecordingWatchTest, WhatAStopLeadsTo)
{
    struct Case {
        // The cases differ from the plain "opens" outcome in one respect each. A recording that is
        // too short still closes its page, while one that has no fitting notebook or source leaves
        // the page open.
        const char* name;
        double seconds;
        const char* sourceType; // "" for no source
        bool withNotebook;
        bool recordPageOpen;
        QStringList opens;
        bool recordPageAfter;
    };
    // Both `<` and `>=` are false for NaN, so the result depends on which way round the minimum is
    // tested. The case fixes it: an unknown length counts as long enough.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<Case> cases = {
        { "too short closes the page", 1.9, "audio2", true, true, {}, false },
        { "exactly the minimum opens", 2, "audio2", true, true, { "5" }, false },
        { "an unknown length opens", nan, "audio2", true, true, { "5" }, false },
        { "no notebook of this flow", 10, "audio2", false, true, {}, true },
        { "not a recorded audio", 10, "text", true, true, {}, true },
        { "no source", 10, "", true, true, {}, true },
        { "home on top opens", 10, "audio2", true, false, { "5" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opens.clear();
        // A case such as "no source" leaves its record page open, so the controller is cleared
        // before the next one starts.
        MacDesktopSubPageController::instance().resetForTesting();
        watchDrain();
        if (c.recordPageOpen)
            openRecordPage();
        recording->seconds = c.seconds;
        lastCreated.reset();
        if (c.withNotebook) {
            lastCreated = NotebookModel();
            lastCreated->id = 5;
        }
        watcher->setLastCreatedNotebook(lastCreated);
        sources->notebookSource = QString(c.sourceType).isEmpty()
            ? std::nullopt
            : std::optional<SourceModel>(watchSource(QString::fromLatin1(c.sourceType)));
        // `current` is still "record" here; only the signal's argument says "stop", and that has
        // to be enough for the watcher to act.
        emit recording->recorderStateChanged(QStringLiteral("stop"));
        settle(HomeRecordingWatch::kOpenDelayMs);
        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(isMacDesktopRecordPageOpen(), c.recordPageAfter);
    }
}

TEST_F(HomeRecordingWatchTest, APausedRecordingStopsAfterTheDelayInTheBackgroundOnly)
{
    recording->current = QStringLiteral("pause");
    // Foreground: a pause arms nothing.
    emit recording->recorderStateChanged(QStringLiteral("pause"));
    EXPECT_FALSE(watcher->isAutoStopPending());

    // The app goes to the background: stopped after the delay (no configuration loaded: 30 s).
    WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState::paused);
    EXPECT_TRUE(watcher->isInBackground());
    EXPECT_TRUE(watcher->isAutoStopPending());
    // 29999 ms and then 1 ms make exactly 30 s, so the stop is pinned to the boundary from both
    // sides.
    WUiClock::instance().advance(29999);
    watchDrain();
    EXPECT_TRUE(recording->calls.isEmpty());
    WUiClock::instance().advance(1);
    watchDrain();
    EXPECT_EQ(recording->calls, QStringList({ QStringLiteral("stop") }));

    // Back in the foreground before the delay: nothing stops.
    recording->calls.clear();
    // The stop above left the fake in "stop", so the pause has to be set again before the second
    // trip to the background.
    recording->current = QStringLiteral("pause");
    WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState::paused);
    WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState::resumed);
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(watcher->isAutoStopPending());
    // Twice the delay, so a timer that was only put off by the return to the foreground would show
    // up as well.
    WUiClock::instance().advance(60000);
    watchDrain();
    EXPECT_TRUE(recording->calls.isEmpty());

    // A recording that keeps going, or that is recording, is never stopped by the timer.
    for (const bool continuous : { true, false }) {
        // Each pass leaves one reason not to stop: first a paused recording whose source is
        // continuous, then one that is not continuous but is recording.
        recording->current = continuous ? QStringLiteral("pause") : QStringLiteral("record");
        sources->selected = watchSource(QStringLiteral("audio2"));
        sources->selected->payload = SourceModel::Payload {};
        sources->selected->payload->continuous = continuous;
        WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState::paused);
        WUiClock::instance().advance(30000);
        watchDrain();
        EXPECT_TRUE(recording->calls.isEmpty());
    }

    // Termination stops at once.
    WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState::detached);
    // The loop ended with a running recording that the timer had to leave alone. Here it is
    // stopped without the clock moving, so no delay is involved.
    watchDrain();
    EXPECT_EQ(recording->calls, QStringList({ QStringLiteral("stop") }));
}

TEST_F(HomeRecordingWatchTest, AnInterruptionInTheBackgroundStopsUnlessItEndsAndTheRecordingResumes)
{
    // `hidden` counts as the background too, like `paused` in the test above.
    WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState::hidden);
    recording->current = QStringLiteral("pause");
    // The map has no `isRecordingBeforeInterruption`, and the resume that follows shows that a
    // missing entry is read as "was recording".
    emit recording->interrupted({ { QStringLiteral("isBegin"), true } });
    EXPECT_TRUE(watcher->isInterruptStopPending());
    // The interruption ends on the same recording: resumed in the background, the stop disarmed.
    emit recording->interrupted({ { QStringLiteral("isBegin"), false } });
    watchDrain();
    EXPECT_EQ(recording->calls, QStringList({ QStringLiteral("resume(background)") }));
    EXPECT_FALSE(watcher->isInterruptStopPending());

    // Not recording before it began, or another recording by the end: no resume; the stop comes.
    recording->calls.clear();
    // The resume put the fake back to "record", so it is paused again before the next
    // interruption.
    recording->current = QStringLiteral("pause");
    emit recording->interrupted(
        { { QStringLiteral("isBegin"), true }, { QStringLiteral("isRecordingBeforeInterruption"), false } });
    // The first end comes with the same id but after a recording that was not running, the second
    // with the id changed to "rec2". Neither may resume, and neither may disarm the stop armed at
    // the beginning.
    emit recording->interrupted({ { QStringLiteral("isBegin"), false } });
    recording->id = QStringLiteral("rec2");
    emit recording->interrupted({ { QStringLiteral("isBegin"), false } });
    watchDrain();
    EXPECT_TRUE(recording->calls.isEmpty());
    WUiClock::instance().advance(30000);
    watchDrain();
    EXPECT_EQ(recording->calls, QStringList({ QStringLiteral("stop") }));

    // Any state but a pause disarms the stop.
    recording->calls.clear();
    recording->current = QStringLiteral("pause");
    emit recording->interrupted({ { QStringLiteral("isBegin"), true } });
    // As with the notebook opening, the signal's argument counts: `current` is still "pause" when
    // the stop is disarmed.
    emit recording->recorderStateChanged(QStringLiteral("record"));
    EXPECT_FALSE(watcher->isInterruptStopPending());
}

TEST_F(HomeRecordingWatchTest, ClosingTheWindowWaitsForTheRecordingToBeStoppedAndSaved)
{
    struct Case {
        const char* name;
        QString state;
        bool saved; // the session lets go after the stop
        QStringList calls;
        qint64 closesAfterMs; // -1: at once
    };
    const QList<Case> cases = {
        { "recording, saved after the stop", QStringLiteral("record"), true, { QStringLiteral("stop") }, 0 },
        { "paused, saved after the stop", QStringLiteral("pause"), true, { QStringLiteral("stop") }, 0 },
        { "never saved: the wait is bounded", QStringLiteral("record"), false, { QStringLiteral("stop") },
            HomeRecordingWatch::kCloseWaitMs },
        { "stopped, still saving", QStringLiteral("stop"), true, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with the window closed, so it is shown again, and the session is
        // set anew below.
        navigator->show();
        watchDrain();
        recording->calls.clear();
        recording->current = c.state;
        recording->session = true;
        // `close()` returns false because the close was refused, and the window stays until the
        // watcher lets it go.
        EXPECT_FALSE(navigator->close());
        EXPECT_TRUE(navigator->isVisible());
        EXPECT_TRUE(watcher->isCloseHeld());
        watchDrain();
        EXPECT_EQ(recording->calls, c.calls);
        // A second close while waiting starts nothing more.
        EXPECT_FALSE(navigator->close());
        watchDrain();
        EXPECT_EQ(recording->calls, c.calls);
        if (c.saved) {
            // The session is dropped first and announced after, since `changed()` carries no value
            // and a slot has to read `hasSession()` for the new one.
            recording->session = false;
            emit recording->changed();
        } else {
            // The session is never dropped in this case, so only the time limit can end the wait:
            // one millisecond before it the window is still there, on it the window goes.
            WUiClock::instance().advance(c.closesAfterMs - 1);
            watchDrain();
            EXPECT_TRUE(navigator->isVisible());
            WUiClock::instance().advance(1);
        }
        watchDrain();
        // The test does not call `close()` again, so the held close has to be completed by the
        // watcher itself.
        EXPECT_FALSE(navigator->isVisible());
        EXPECT_FALSE(watcher->isCloseHeld());
    }

    // Nothing to save: the window closes at once.
    navigator->show();
    recording->calls.clear();
    // Both are needed for an immediate close: "stop" with a session still open was held in the
    // last case above.
    recording->current = QStringLiteral("stop");
    recording->session = false;
    EXPECT_TRUE(navigator->close());
    EXPECT_TRUE(recording->calls.isEmpty());
    EXPECT_FALSE(watcher->isCloseHeld());
}
