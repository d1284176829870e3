#pragma once

#include "kit/w_event_emitter.h"

#include <QObject>
#include <QPalette>

#include <functional>
#include <optional>

WBrightness brightnessOfPalette(const QPalette& palette);
WAppLifecycleState lifecycleStateOf(Qt::ApplicationState state);

// Turns Qt's application-state and palette changes into the bus's lifecycle and brightness
// events. The root view owns one while it is mounted. The brightness is read once the change
// has settled (next event-loop turn) and emitted only when it differs from the last one seen.
class WPlatformEventBridge : public QObject {
    Q_OBJECT
public:
    using BrightnessReader = std::function<WBrightness()>;

    // By default the brightness is read from the application palette.
    explicit WPlatformEventBridge(QObject* parent = nullptr, BrightnessReader reader = {});
    ~WPlatformEventBridge() override;

    // Re-reads the brightness and emits it when it changed.
    void checkBrightness();
    void reportLifecycleState(Qt::ApplicationState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BrightnessReader m_reader;
    std::optional<WBrightness> m_last;
    bool m_checkQueued = false;
};
