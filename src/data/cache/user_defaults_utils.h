#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace engine {
class BinaryMessenger;
}

// Reads a value the share extension leaves in the defaults of an app group, over the host
// channel "w_user_defaults_utils". Its native side is not part of this application: when nobody
// answers the channel, or no messenger is set, the value is none.
class UserDefaultsUtils {
public:
    static UserDefaultsUtils& instance();

    // The application's end of the host channels; set at start-up.
    void setMessenger(engine::BinaryMessenger* messenger) { m_messenger = messenger; }

    // The text stored under `key` in the app group's defaults, or none. A platform error fails
    // with "failed to get user defaults: " and the platform's message.
    QCoro::Task<std::optional<QString>> get(QString group, QString key);
    // `get` with the share extension's app group and the key "wShareKey".
    QCoro::Task<std::optional<QString>> getWithDefaultGroup();

    // The share extension's app group: the deployment setting "share_app_group".
    static QString defaultGroup();

private:
    UserDefaultsUtils() = default;

    engine::BinaryMessenger* m_messenger = nullptr;
};
