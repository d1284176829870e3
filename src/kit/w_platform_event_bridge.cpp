/*
 * Translates Qt application, window and palette changes into lifecycle and brightness events.
 * Application-state signals are handled at once in reportLifecycleState, while window and palette
 * events come in through an application-wide event filter and wait for a later event-loop turn.
 * Both lifecycle routes update m_inputs, get the wanted state from wLifecycleTarget and pass the
 * steps from m_state to moveTo, which announces them in order. m_state is the last announced
 * state, so later transitions are worked out from it.
 */
#include "kit/w_platform_event_bridge.h"

#include "kit/async/spawn.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

WBrightness brightnessOfPalette(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and one of 128 as
    // light.
    return palette.color(QPalette::Window).lightness() < 128 ? WBrightness::dark : WBrightness::light;
}

WAppLifecycleState lifecycleStateOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return WAppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return WAppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return WAppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return WAppLifecycleState::paused;
    }
    return WAppLifecycleState::inactive;
}

QString wBrightnessName(WBrightness brightness)
{
    return brightness == WBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QString wLifecycleStateName(WAppLifecycleState state)
{
    switch (state) {
    case WAppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case WAppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case WAppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case WAppLifecycleState::paused:
        return QStringLiteral("paused");
    case WAppLifecycleState::detached:
        return QStringLiteral("detached");
    }
    return QString();
}

WAppLifecycleState wLifecycleTarget(const WLifecycleInputs& in)
{
    // Quitting outranks the other inputs, so windows closing during shutdown cannot move the state
    // from detached back to paused.
    if (in.quitting)
        return WAppLifecycleState::detached;
    if (in.appState == Qt::ApplicationHidden || in.appState == Qt::ApplicationSuspended)
        return lifecycleStateOf(in.appState);
    // Before the first window shows, "no window" is the start, not a pause.
    if (in.sawWindow && !in.anyWindowShown)
        return WAppLifecycleState::paused;
    return lifecycleStateOf(in.appState);
}

QList<WAppLifecycleState> wLifecycleSteps(WAppLifecycleState from, WAppLifecycleState to)
{
    if (from == to)
        return {};
    // Hidden to paused yields just paused, while inactive to paused yields hidden, then paused.
    // The way back is direct: paused to resumed yields only resumed.
    const bool foreground = from == WAppLifecycleState::resumed || from == WAppLifecycleState::inactive;
    if (to == WAppLifecycleState::paused && foreground)
        return { WAppLifecycleState::hidden, WAppLifecycleState::paused };
    return { to };
}

namespace {

// Windows the user sees as the application's own: not menus, tooltips or tool palettes.
bool isMainKind(Qt::WindowType type)
{
    return type == Qt::Window || type == Qt::Dialog;
}

// The filter sees both QWindow objects and widgets; a child widget being shown or hidden says
// nothing about the application's windows and is left out.
bool isWindowObject(QObject* object)
{
    if (object->isWindowType())
        return true;
    const auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->isWindow();
}

} // namespace

WPlatformEventBridge::WPlatformEventBridge(QObject* parent, BrightnessReader reader)
    : QObject(parent)
    , m_reader(std::move(reader))
{
    if (!m_reader)
        m_reader = [] { return brightnessOfPalette(QGuiApplication::palette()); };
    // This baseline is stored without being emitted, so the first brightness event needs a real
    // difference from it.
    m_last = m_reader();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_inputs.appState = QGuiApplication::applicationState();
        app->installEventFilter(this);
        connect(app, &QGuiApplication::applicationStateChanged, this, &WPlatformEventBridge::reportLifecycleState);
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Set before the announcement so that a window check running later still computes
            // detached and finds nothing to announce.
            m_inputs.quitting = true;
            moveTo({ WAppLifecycleState::detached });
        });
        readWindows();
    }
    // Computed after readWindows so that windows already on screen count. The starting state is
    // stored silently; listeners hear only of later moves.
    m_state = wLifecycleTarget(m_inputs);
}

WPlatformEventBridge::~WPlatformEventBridge()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool WPlatformEventBridge::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
        if (watched == QCoreApplication::instance())
            scheduleBrightnessCheck();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (isWindowObject(watched))
            scheduleWindowCheck();
        break;
    default:
        break;
    }
    // The base implementation returns false, so events are only observed here and still reach
    // their receivers.
    return QObject::eventFilter(watched, event);
}

void WPlatformEventBridge::scheduleBrightnessCheck()
{
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check so that a palette change caused by a handler can queue another
        // one.
        m_checkQueued = false;
        checkBrightness();
    });
}

void WPlatformEventBridge::checkBrightness()
{
    // Handlers may throw; nothing may cross the event loop.
    try {
        const WBrightness now = m_reader();
        if (m_last == now)
            return;
        // Stored before emitting, so a nested check from a handler sees no change and a throwing
        // handler does not cause a repeat.
        m_last = now;
        emit brightnessReported(now);
        WEventEmitter::emitBrightnessChanged(now);
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("brightness"));
    }
}

void WPlatformEventBridge::reportLifecycleState(Qt::ApplicationState state)
{
    m_inputs.appState = state;
    const WAppLifecycleState target = wLifecycleTarget(m_inputs);
    // A state the platform names itself is announced as it stands.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        // No hidden step is inserted here: resumed to suspended announces paused alone.
        if (target != m_state)
            moveTo({ target });
        return;
    }
    // An active state reported while every window is minimised still targets paused, once a window
    // has been seen.
    moveTo(wLifecycleSteps(m_state, target));
}

void WPlatformEventBridge::scheduleWindowCheck()
{
    // Show events arrive before the window is on screen: look once things have settled.
    if (m_windowCheckQueued)
        return;
    m_windowCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_windowCheckQueued = false;
        checkWindows();
    });
}

void WPlatformEventBridge::readWindows()
{
    bool shown = false;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !isMainKind(window->type()))
            continue;
        if (window->windowStates() & Qt::WindowMinimized)
            continue;
        shown = true;
        break;
    }
    m_inputs.anyWindowShown = shown;
    // Once true this stays true, which lets a later absence of windows mean paused.
    m_inputs.sawWindow = m_inputs.sawWindow || shown;
}

void WPlatformEventBridge::checkWindows()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    readWindows();
    moveTo(wLifecycleSteps(m_state, wLifecycleTarget(m_inputs)));
}

// Since announce catches what handlers throw, a failure in one step does not stop the next.
void WPlatformEventBridge::moveTo(const QList<WAppLifecycleState>& steps)
{
    // A handler may take the root view, and this bridge with it, away.
    const QPointer<WPlatformEventBridge> alive(this);
    for (const WAppLifecycleState step : steps) {
        if (!alive)
            return;
        announce(step);
    }
}

void WPlatformEventBridge::announce(WAppLifecycleState state)
{
    // Updated first so that handlers reading lifecycleState() get the new value. Nothing below
    // touches a member, since a handler may destroy the bridge.
    m_state = state;
    try {
        emit lifecycleReported(state);
        WEventEmitter::emitAppLifecycleStateChanged(state);
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("lifecycle"));
    }
}
