#pragma once

#include "engine/host_context.h"
#include "engine/local_messenger.h"
#include "host/app_loader.h"
#include "host/main_window.h"
#include "host/plugin_registry.h"

#include <QString>

// What the executable sets up before its event loop runs: the main window, the platform
// plug-ins and the application library with its entry. The window stays hidden until the library
// reports its first page finished, so the first frame a person sees is that page.
class HostStart {
public:
    HostStart();

    // Loads the library at `path` and calls its entry; on failure false and a message a person
    // can act on.
    bool start(const QString& path, QString* error);
    // Calls an entry linked into the caller instead (tests).
    bool start(OstrelAppEntry entry, QString* error);

    MainWindow& window() { return m_window; }

private:
    bool callEntry(QString* error);

    engine::LocalMessenger m_messenger;
    MainWindow m_window;
    PluginRegistry m_plugins;
    AppLoader m_loader;
};
