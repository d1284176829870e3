#pragma once

#include "kit/w_logger.h"

#include <QPointer>
#include <QWidget>

class WKeyboardFocus;
class WPlatformEventBridge;
class WSystemAppearance;

// Wraps the whole application view and re-broadcasts the platform's brightness and lifecycle
// changes on the kit's bus ("brightness_", after the change has settled; "appLifecycleState_",
// at once), so pages react without watching the platform themselves. It observes the platform
// exactly while it exists and shows `child` unchanged. While it exists the app style (WAppStyle:
// the kit's thin scroll bars on every scroll area) is the application's, and the keyboard's
// focus is marked and moves in reading order (WKeyboardFocus).
class WAppWrapper : public QWidget {
    Q_OBJECT
public:
    // Without `appearance` the process-wide system appearance is followed.
    explicit WAppWrapper(QWidget* child, QWidget* parent = nullptr, WSystemAppearance* appearance = nullptr);
    ~WAppWrapper() override;

    QWidget* child() const { return m_child; }
    WPlatformEventBridge* bridge() const { return m_bridge; }
    WKeyboardFocus* keyboardFocus() const { return m_keyboardFocus; }

private:
    QPointer<QWidget> m_child;
    WPlatformEventBridge* m_bridge = nullptr;
    WKeyboardFocus* m_keyboardFocus = nullptr;
    WLogger m_logger { QStringLiteral("WApp") };
    bool m_installedStyle = false;
};
