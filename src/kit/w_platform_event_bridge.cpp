#include "kit/w_platform_event_bridge.h"

#include "kit/async/spawn.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

WBrightness brightnessOfPalette(const QPalette& palette)
{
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

WPlatformEventBridge::WPlatformEventBridge(QObject* parent, BrightnessReader reader)
    : QObject(parent)
    , m_reader(std::move(reader))
{
    if (!m_reader)
        m_reader = [] { return brightnessOfPalette(QGuiApplication::palette()); };
    m_last = m_reader();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::applicationStateChanged, this, &WPlatformEventBridge::reportLifecycleState);
    }
}

WPlatformEventBridge::~WPlatformEventBridge()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool WPlatformEventBridge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange
        && !m_checkQueued) {
        m_checkQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_checkQueued = false;
            checkBrightness();
        });
    }
    return QObject::eventFilter(watched, event);
}

void WPlatformEventBridge::checkBrightness()
{
    // Handlers may throw; nothing may cross the event loop.
    try {
        const WBrightness now = m_reader();
        if (m_last == now)
            return;
        m_last = now;
        WEventEmitter::emitBrightnessChanged(now);
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("brightness"));
    }
}

void WPlatformEventBridge::reportLifecycleState(Qt::ApplicationState state)
{
    try {
        WEventEmitter::emitAppLifecycleStateChanged(lifecycleStateOf(state));
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("lifecycle"));
    }
}
