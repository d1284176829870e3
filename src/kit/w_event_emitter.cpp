/*
 * Routes brightness and lifecycle events through the one global emitter. Each kind has its own
 * name prefix: a handler with id "home" is stored as "brightness_home", and an emit calls all
 * names that start with "brightness_". The same id can therefore serve both kinds, but registering
 * it twice for one kind replaces the first handler.
 */
#include "kit/w_event_emitter.h"

namespace {

const QString kBrightnessPrefix = QStringLiteral("brightness_");
const QString kLifecyclePrefix = QStringLiteral("appLifecycleState_");

} // namespace

WEventEmitter& WEventEmitter::global()
{
    static WEventEmitter emitter;
    return emitter;
}

void WEventEmitter::emitBrightnessChanged(WBrightness brightness)
{
    // Built on the first call and reused; it holds only the prefix.
    static const auto fn = createEmitPrefix<WBrightness>(kBrightnessPrefix);
    fn(brightness);
}

void WEventEmitter::onBrightnessChanged(const QString& id, std::function<void(WBrightness)> handler)
{
    static const auto fn = createOn<WBrightness>(kBrightnessPrefix);
    fn(id, std::move(handler));
}

void WEventEmitter::offBrightnessChanged(const QString& id)
{
    static const auto fn = createOff(kBrightnessPrefix);
    fn(id);
}

void WEventEmitter::emitAppLifecycleStateChanged(WAppLifecycleState state)
{
    static const auto fn = createEmitPrefix<WAppLifecycleState>(kLifecyclePrefix);
    fn(state);
}

void WEventEmitter::onAppLifecycleStateChanged(const QString& id, std::function<void(WAppLifecycleState)> handler)
{
    static const auto fn = createOn<WAppLifecycleState>(kLifecyclePrefix);
    fn(id, std::move(handler));
}

void WEventEmitter::offAppLifecycleStateChanged(const QString& id)
{
    static const auto fn = createOff(kLifecyclePrefix);
    fn(id);
}
