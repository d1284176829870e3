#pragma once

#include "engine/local_messenger.h"

#include <QString>

#include <memory>

class WRemindersStore;

// The named channels whose native side this machine serves in-process: "reminders" over the
// reminders store, and the permission channels "reminder_ios" and "calendar_ios" (no prompts on
// this system: access is granted). The library talks to `appSide()`; tests may serve other
// answers on `hostSide()`.
class WPlatformChannels {
public:
    static WPlatformChannels& instance();

    engine::BinaryMessenger& appSide() { return m_messenger.appSide(); }
    engine::BinaryMessenger& hostSide() { return m_messenger.hostSide(); }

    // The folder of the reminders lists: "reminders" in the app data folder.
    static QString remindersFolder();
    // Serves every channel with this machine's answers again.
    void serveDefaults();

private:
    WPlatformChannels();
    engine::LocalMessenger m_messenger;
};
