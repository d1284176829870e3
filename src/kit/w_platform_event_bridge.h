#pragma once

#include "kit/w_event_emitter.h"

#include <QObject>
#include <QPalette>

#include <functional>
#include <optional>

WBrightness brightnessOfPalette(const QPalette& palette);
WAppLifecycleState lifecycleStateOf(Qt::ApplicationState state);
QString wBrightnessName(WBrightness brightness);
QString wLifecycleStateName(WAppLifecycleState state);

// What the desktop tells about the application, reduced to one lifecycle state: an active
// application is resumed, an inactive one inactive; once a window has been shown, minimising
// or hiding every window pauses it; quitting detaches it. An explicit Qt hidden or suspended
// state (platforms that report one) is taken as it stands.
struct WLifecycleInputs {
    Qt::ApplicationState appState = Qt::ApplicationInactive;
    bool sawWindow = false;
    bool anyWindowShown = false;
    bool quitting = false;
};
WAppLifecycleState wLifecycleTarget(const WLifecycleInputs& inputs);
// The states announced when the windows move the lifecycle from `from` to `to`: nothing when
// they are equal; a resumed or inactive application passes through hidden before it pauses.
QList<WAppLifecycleState> wLifecycleSteps(WAppLifecycleState from, WAppLifecycleState to);

// Turns the desktop's application-state, window and palette changes into the bus's lifecycle
// and brightness events. The root view owns one while it is mounted. The brightness is read
// once a change has settled (next event-loop turn) and emitted only when it differs from the
// last one seen; lifecycle changes of the application state are emitted at once, those of
// windows once the window has settled.
class WPlatformEventBridge : public QObject {
    Q_OBJECT
public:
    using BrightnessReader = std::function<WBrightness()>;

    // By default the brightness is read from the application palette.
    explicit WPlatformEventBridge(QObject* parent = nullptr, BrightnessReader reader = {});
    ~WPlatformEventBridge() override;

    // Re-reads the brightness and emits it when it changed.
    void checkBrightness();
    // Re-reads the brightness on the next event-loop turn; several calls meanwhile read once.
    void scheduleBrightnessCheck();
    void reportLifecycleState(Qt::ApplicationState state);
    // Looks at the application's windows now and moves the lifecycle to match.
    void checkWindows();

    WAppLifecycleState lifecycleState() const { return m_state; }

signals:
    // Before the bus hears of it.
    void brightnessReported(WBrightness brightness);
    void lifecycleReported(WAppLifecycleState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleWindowCheck();
    void moveTo(const QList<WAppLifecycleState>& steps);
    void announce(WAppLifecycleState state);
    void readWindows();

    BrightnessReader m_reader;
    std::optional<WBrightness> m_last;
    bool m_checkQueued = false;
    bool m_windowCheckQueued = false;
    WLifecycleInputs m_inputs;
    WAppLifecycleState m_state = WAppLifecycleState::inactive;
};
