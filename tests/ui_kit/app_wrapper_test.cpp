/*
 * Tests how window, appearance and application state changes travel through WAppWrapper and its
 * bridge to the subscribers of WEventEmitter. A BusRecorder collects what the emitter delivers,
 * while the helper functions switch a private appearance. Brightness is read later, so those tests
 * wait for it, whereas a lifecycle state reported to the bridge arrives within the call. The last
 * test checks the pure functions that choose a lifecycle target and the steps towards it.
 */
#include "kit/w_event_emitter.h"
#include "kit/w_platform_event_bridge.h"
#include "support/wait.h"
#include "ui_kit/app/w_app_wrapper.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

#include <memory>

// A forward declaration is enough because the type is used here only through pointers. The two
// helpers are declared by hand, so their signatures must stay in step with their definitions.
class WSystemAppearance;
WSystemAppearance* makeTestAppearance(QObject* parent);
void setTestAppearanceDark(WSystemAppearance* appearance, bool dark);

namespace {

// Subscribes to both platform families under one id for the length of a test.
struct BusRecorder {
    // The handlers capture this, so a recorder must stay at one address while subscribed.
    // Recorders that live at the same time use different ids, as unsubscribing goes by id.
    explicit BusRecorder(QString id = QStringLiteral("wrapperTest"))
        : id(std::move(id))
    {
        // The parameter id hides the member and has already been moved from, so the member must be
        // named through this.
        WEventEmitter::onBrightnessChanged(this->id, [this](WBrightness b) { brightness.append(b); });
        WEventEmitter::onAppLifecycleStateChanged(this->id, [this](WAppLifecycleState s) { states.append(s); });
    }
    ~BusRecorder()
    {
        // Unsubscribes before the lists are destroyed, as the handlers append to them.
        WEventEmitter::offBrightnessChanged(id);
        WEventEmitter::offAppLifecycleStateChanged(id);
    }
    QString id;
    QList<WBrightness> brightness;
    QList<WAppLifecycleState> states;
};

} // namespace

TEST(WAppWrapper, MinimisingPausesThroughHiddenAndRestoringResumes)
{
    // Declared first so that it is destroyed last: the appearance it owns outlives the window and
    // the wrapper inside it.
    QObject owner;
    auto* appearance = makeTestAppearance(&owner);
    auto window = std::make_unique<QWidget>();
    auto* wrapper = new WAppWrapper(new QWidget, window.get(), appearance);
    window->resize(400, 300);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    // The wrapper has to reach resumed before the recorder subscribes. Otherwise start-up states
    // could be mixed with those caused by minimising.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return wrapper->bridge()->lifecycleState() == WAppLifecycleState::resumed; }));

    BusRecorder bus;
    window->showMinimized();
    // Waits for two states, then compares the whole list, so both the order and an extra state
    // would be noticed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus.states.size() >= 2; }));
    EXPECT_EQ(bus.states, (QList<WAppLifecycleState> { WAppLifecycleState::hidden, WAppLifecycleState::paused }));

    bus.states.clear();
    window->showNormal();
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bus.states.isEmpty(); }));
    // Only the final state is fixed here; states passed on the way back are allowed.
    EXPECT_EQ(bus.states.last(), WAppLifecycleState::resumed);
}

TEST(WAppWrapper, BrightnessIsReadAfterTheFrameAndReachesEverySubscriber)
{
    QObject owner;
    auto* appearance = makeTestAppearance(&owner);
    WAppWrapper wrapper(new QWidget, nullptr, appearance);
    // Two ids on the same event: the second subscription must not replace the first.
    BusRecorder first(QStringLiteral("pageA"));
    BusRecorder second(QStringLiteral("pageB"));

    setTestAppearanceDark(appearance, true);
    EXPECT_TRUE(first.brightness.isEmpty()); // not within the notification
    ASSERT_TRUE(testsupport::waitUntil([&] { return !first.brightness.isEmpty(); }));
    EXPECT_EQ(first.brightness, QList<WBrightness> { WBrightness::dark });
    EXPECT_EQ(second.brightness, QList<WBrightness> { WBrightness::dark });

    // Two changes within one frame: one read, of the value in force by then.
    setTestAppearanceDark(appearance, false);
    // The appearance goes light, dark, light without events being pumped. The later read finds
    // light, which differs from the dark reported before, so one entry is added instead of three.
    setTestAppearanceDark(appearance, true);
    setTestAppearanceDark(appearance, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.brightness.size() == 2; }));
    // Gives a surplus read the chance to arrive before the whole list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.brightness, (QList<WBrightness> { WBrightness::dark, WBrightness::light }));
}

TEST(WAppWrapper, ABrightnessChangeDuringRemovalEmitsNothing)
{
    QObject owner;
    auto* appearance = makeTestAppearance(&owner);
    auto wrapper = std::make_unique<WAppWrapper>(nullptr, nullptr, appearance);
    BusRecorder bus;
    setTestAppearanceDark(appearance, true);
    // Destroys the wrapper while the read requested by the change is still waiting.
    wrapper.reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(bus.brightness.isEmpty());
}

TEST(WAppWrapper, ShowsItsChildAndDeliversLifecycleChangesWithinTheNotification)
{
    auto* child = new QWidget;
    WAppWrapper wrapper(child);
    wrapper.resize(300, 200);
    // Lets the widget be shown and laid out without a window appearing on the screen.
    wrapper.setAttribute(Qt::WA_DontShowOnScreen);
    wrapper.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(wrapper.child(), child);
    EXPECT_EQ(child->geometry(), wrapper.rect());

    BusRecorder bus;
    const WAppLifecycleState before = wrapper.bridge()->lifecycleState();
    // Picks a state that differs from the current one, since a repeated state is silent. From
    // inactive it reports active; from anything else it reports inactive.
    const Qt::ApplicationState other
        = before == WAppLifecycleState::inactive ? Qt::ApplicationActive : Qt::ApplicationInactive;
    wrapper.bridge()->reportLifecycleState(other);
    // No events are pumped after the report, so the single entry must have been delivered inside
    // the call.
    ASSERT_EQ(bus.states.size(), 1);
    EXPECT_EQ(bus.states.first(), lifecycleStateOf(other));
    wrapper.bridge()->reportLifecycleState(other); // the same state again: nothing new
    EXPECT_EQ(bus.states.size(), 1);
}

TEST(WPlatformLifecycle, TargetsAndSteps)
{
    using S = WAppLifecycleState;
    struct Case {
        WLifecycleInputs in;
        S target;
    };
    // The last flag wins over the rest and gives detached. With the second flag set and the third
    // clear, even an active application is paused; with both set, the application state decides.
    const Case cases[] = {
        { { Qt::ApplicationActive, false, false, false }, S::resumed },
        { { Qt::ApplicationInactive, false, false, false }, S::inactive },
        // No window yet is the start, not a pause.
        { { Qt::ApplicationActive, false, false, false }, S::resumed },
        { { Qt::ApplicationActive, true, true, false }, S::resumed },
        { { Qt::ApplicationActive, true, false, false }, S::paused },
        { { Qt::ApplicationInactive, true, false, false }, S::paused },
        { { Qt::ApplicationHidden, true, true, false }, S::hidden },
        { { Qt::ApplicationSuspended, true, true, false }, S::paused },
        { { Qt::ApplicationActive, true, true, true }, S::detached },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wLifecycleTarget(c.in), c.target) << wLifecycleStateName(c.target).toStdString();

    // The result leaves out the starting state. Going down to paused passes through hidden, going
    // up to resumed takes one step, and equal states give an empty list.
    EXPECT_EQ(wLifecycleSteps(S::resumed, S::paused), (QList<S> { S::hidden, S::paused }));
    EXPECT_EQ(wLifecycleSteps(S::inactive, S::paused), (QList<S> { S::hidden, S::paused }));
    EXPECT_EQ(wLifecycleSteps(S::paused, S::resumed), QList<S> { S::resumed });
    EXPECT_EQ(wLifecycleSteps(S::paused, S::paused), QList<S> {});
    EXPECT_EQ(wLifecycleSteps(S::paused, S::detached), QList<S> { S::detached });
}
