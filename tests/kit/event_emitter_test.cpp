/*
 * Tests an event emitter that keeps handlers under names in registration order, first as local
 * buses with int values, then as the process-wide WEventEmitter and the bridge that feeds it from
 * Qt. An exact emit reaches one name, while a prefix emit walks the names that start with a given
 * text. Local buses vanish with their test, but handlers on the global emitter stay registered, so
 * those tests must remove them before the captured locals go out of scope.
 */
#include "kit/w_event_emitter.h"
#include "kit/w_platform_event_bridge.h"

#include "kit_test_util.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Bus = WBasicEventEmitter<int>;

// Handlers made here keep a pointer to the recorder, so it must stay in place for as long as a bus
// may call them. A call appends the label and the value: label "second" with value 1 is logged as
// "second1".
struct EmitterRecorder {
    QStringList calls;
    Bus::Handler handler(const QString& label)
    {
        return [this, label](const int& v) { calls.append(label + QString::number(v)); };
    }
};

} // namespace

TEST(WEventEmitter, ReplacingKeepsThePlaceAndOffOrEmitOfUnknownNamesDoNothing)
{
    Bus bus;
    EmitterRecorder r;
    EXPECT_EQ(bus.toString(), QStringLiteral("EventEmitter: ()"));
    bus.on(QStringLiteral("a"), r.handler(QStringLiteral("first")));
    bus.on(QStringLiteral("b"), r.handler(QStringLiteral("b")));
    // Registering "a" again swaps the handler but keeps its place, so the names still print as (a,
    // b) and only "second1" is logged.
    bus.on(QStringLiteral("a"), r.handler(QStringLiteral("second")));
    bus.off(QStringLiteral("never"));
    bus.emitEvent(QStringLiteral("never"), 0);
    bus.emitEvent(QStringLiteral("a"), 1);
    EXPECT_EQ(r.calls, QStringList { QStringLiteral("second1") });
    EXPECT_EQ(bus.toString(), QStringLiteral("EventEmitter: (a, b)"));
    // Removed and registered again: to the end.
    bus.off(QStringLiteral("a"));
    bus.on(QStringLiteral("a"), r.handler(QStringLiteral("x")));
    EXPECT_EQ(bus.toString(), QStringLiteral("EventEmitter: (b, a)"));
}

TEST(WEventEmitter, ExactEmitVersusPrefixEmit)
{
    Bus bus;
    EmitterRecorder r;
    bus.on(QStringLiteral("keyB"), r.handler(QStringLiteral("B")));
    bus.on(QStringLiteral("other"), r.handler(QStringLiteral("o")));
    bus.on(QStringLiteral("keyA"), r.handler(QStringLiteral("A")));
    // No handler has exactly the name "key", so the exact emit reaches nobody even though two
    // names start with it.
    bus.emitEvent(QStringLiteral("key"), 1);
    EXPECT_TRUE(r.calls.isEmpty());
    bus.emitPrefix(QStringLiteral("key"), 2);
    EXPECT_EQ(r.calls, (QStringList { QStringLiteral("B2"), QStringLiteral("A2") }));
    r.calls.clear();
    // Every name starts with the empty text, so this reaches all three handlers, "other" included,
    // in registration order.
    bus.emitPrefix(QString(), 3);
    EXPECT_EQ(r.calls, (QStringList { QStringLiteral("B3"), QStringLiteral("o3"), QStringLiteral("A3") }));
    r.calls.clear();
    bus.emitPrefix(QStringLiteral("Key"), 4); // case-sensitive
    EXPECT_TRUE(r.calls.isEmpty());
}

TEST(WEventEmitter, PrefixEmitWalksASnapshot)
{
    Bus bus;
    EmitterRecorder r;
    // This handler changes the bus while the bus is walking it, which would break a loop over the
    // live list.
    bus.on(QStringLiteral("k1"), [&](const int& v) {
        r.calls.append(QStringLiteral("k1-") + QString::number(v));
        bus.off(QStringLiteral("k1")); // itself
        bus.off(QStringLiteral("k2")); // a later one
        bus.on(QStringLiteral("k3"), r.handler(QStringLiteral("k3-")));
    });
    bus.on(QStringLiteral("k2"), r.handler(QStringLiteral("k2-")));
    bus.emitPrefix(QStringLiteral("k"), 1);
    // The walk uses the handlers present when the emit began: k2 still runs although k1 has just
    // removed it, and k3, added on the way, has to wait.
    EXPECT_EQ(r.calls, (QStringList { QStringLiteral("k1-1"), QStringLiteral("k2-1") }));
    r.calls.clear();
    bus.emitPrefix(QStringLiteral("k"), 2);
    // By the second emit k1 and k2 are gone, so only k3 answers.
    EXPECT_EQ(r.calls, QStringList { QStringLiteral("k3-2") });
}

TEST(WEventEmitter, ThrowingHandlerStopsTheEmitAndReachesTheEmitter)
{
    Bus bus;
    EmitterRecorder r;
    bus.on(QStringLiteral("e1"), r.handler(QStringLiteral("1:")));
    bus.on(QStringLiteral("e2"), [](const int&) { throw std::runtime_error("second failed"); });
    bus.on(QStringLiteral("e3"), r.handler(QStringLiteral("3:")));
    // e1 has already run when e2 throws; the exception goes straight to the caller and e3 is
    // skipped.
    EXPECT_THROW(bus.emitPrefix(QStringLiteral("e"), 7), std::runtime_error);
    EXPECT_EQ(r.calls, QStringList { QStringLiteral("1:7") });
    EXPECT_THROW(bus.emitEvent(QStringLiteral("e2"), 7), std::runtime_error);
    // A failed emit leaves the registrations as they were.
    EXPECT_EQ(bus.names().size(), 3);
}

TEST(WEventEmitter, ExactHandlerMayRemoveItselfWhileRunning)
{
    Bus bus;
    int seen = 0;
    // The handler erases its own entry and then still reads its captured text, so the emitter has
    // to keep the callable alive until the call returns. The size is multiplied by 0 to force that
    // read without changing the result: 5 + 0 is 5.
    bus.on(QStringLiteral("once"), [&, text = QStringLiteral("kept alive")](const int& v) {
        bus.off(QStringLiteral("once"));
        seen = v + static_cast<int>(text.size() * 0);
    });
    bus.emitEvent(QStringLiteral("once"), 5);
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(bus.names().isEmpty());
}

TEST(WEventEmitter, BuiltInFamiliesAreTypedAndSeparate)
{
    QList<WBrightness> brightness;
    QList<WAppLifecycleState> states;
    // Both families register under "page1" without clashing, because the family prefix is part of
    // the stored name, as in "brightness_page1".
    WEventEmitter::onBrightnessChanged(QStringLiteral("page1"), [&](WBrightness b) { brightness.append(b); });
    WEventEmitter::onAppLifecycleStateChanged(QStringLiteral("page1"), [&](WAppLifecycleState s) { states.append(s); });
    EXPECT_TRUE(WEventEmitter::global().names().contains(QStringLiteral("brightness_page1")));

    WEventEmitter::emitBrightnessChanged(WBrightness::dark);
    EXPECT_EQ(brightness, QList<WBrightness> { WBrightness::dark });
    EXPECT_TRUE(states.isEmpty());

    // A wrongly typed value raises a type error through the wrapper.
    EXPECT_THROW(WEventEmitter::global().emitPrefix(QStringLiteral("brightness_"), std::any(3)), std::bad_any_cast);

    WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState::paused);
    EXPECT_EQ(states, QList<WAppLifecycleState> { WAppLifecycleState::paused });

    // Both handlers refer to local lists, so they must leave the global emitter before the test
    // returns.
    WEventEmitter::offBrightnessChanged(QStringLiteral("page1"));
    WEventEmitter::offAppLifecycleStateChanged(QStringLiteral("page1"));
    WEventEmitter::emitBrightnessChanged(WBrightness::light);
    EXPECT_EQ(brightness.size(), 1);
    EXPECT_EQ(&WEventEmitter::global(), &WEventEmitter::global());
}

TEST(WPlatformEventBridge, MapsPaletteAndStateChangesAndContainsHandlerFailures)
{
    kittest::UncaughtRecorder recorder;
    WBrightness current = WBrightness::light;
    // The brightness comes from this function, so the test decides its value through current,
    // whatever the platform reports.
    WPlatformEventBridge bridge(nullptr, [&] { return current; });
    QList<WBrightness> seen;
    QList<WAppLifecycleState> states;
    WEventEmitter::onBrightnessChanged(QStringLiteral("bridge"), [&](WBrightness b) { seen.append(b); });
    WEventEmitter::onAppLifecycleStateChanged(QStringLiteral("bridge"), [&](WAppLifecycleState s) {
        states.append(s);
        // The exception must not escape from reportLifecycleState below; it is expected at the
        // recorder under the tag "lifecycle".
        throw std::runtime_error("handler failed");
    });

    bridge.checkBrightness(); // unchanged: nothing
    current = WBrightness::dark;
    // The palette change only prompts the bridge to look again; the dark value itself comes from
    // current. The wait below allows for the change being delivered later through the event loop.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, Qt::black);
    QGuiApplication::setPalette(palette);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QList<WBrightness> { WBrightness::dark });

    bridge.reportLifecycleState(Qt::ApplicationSuspended);
    EXPECT_EQ(states, QList<WAppLifecycleState> { WAppLifecycleState::paused });
    EXPECT_EQ(recorder.tags, std::vector<QString> { QStringLiteral("lifecycle") });

    WEventEmitter::offBrightnessChanged(QStringLiteral("bridge"));
    WEventEmitter::offAppLifecycleStateChanged(QStringLiteral("bridge"));
    // The palette belongs to the whole application, so it is reset for later tests, after the
    // handlers are gone.
    QGuiApplication::setPalette(QPalette());
}

TEST(WPlatformEventBridge, PaletteBrightness)
{
    QPalette dark;
    // 30 and 240 lie far apart on the 0 to 255 scale, so the test does not fix the exact limit
    // between dark and light.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    EXPECT_EQ(brightnessOfPalette(dark), WBrightness::dark);
    EXPECT_EQ(brightnessOfPalette(light), WBrightness::light);
    EXPECT_EQ(lifecycleStateOf(Qt::ApplicationActive), WAppLifecycleState::resumed);
}
