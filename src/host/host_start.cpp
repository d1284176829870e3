#include "host/host_start.h"

#include "engine/startup_trace.h"

#include "host/speech/w_ios_emit_plugin.h"
#include "host/w_dictation_plugin.h"
#include "host/w_recorder_mac_os_plugin.h"

namespace {

void showRootWindow(QWidget* rootHost)
{
    if (QWidget* window = rootHost ? rootHost->window() : nullptr)
        window->show();
}

} // namespace

HostStart::HostStart()
    : m_plugins(m_messenger.hostSide())
{
    m_plugins.add(
        QStringLiteral("ios_emit"), [](engine::BinaryMessenger& host) { WIosEmitPlugin::registerWith(host); });
    m_plugins.add(
        QStringLiteral("dictation"), [](engine::BinaryMessenger& host) { WDictationPlugin::registerWith(host); });
    // The recorder comes last, after every platform plug-in, and lives as long as the process.
    m_plugins.add(
        QStringLiteral("recorder"), [](engine::BinaryMessenger& host) { WRecorderMacOSPlugin::registerWith(host); });
}

bool HostStart::start(const QString& path, QString* error)
{
    if (!m_loader.load(path, error))
        return false;
    traceStartup("app_loaded");
    return callEntry(error);
}

bool HostStart::start(OstrelAppEntry entry, QString* error)
{
    m_loader.use(entry);
    return callEntry(error);
}

bool HostStart::callEntry(QString* error)
{
    // The library shows the window through rootReady once its first page is finished; a second
    // instance quits before that, unseen.
    const OstrelHostContext context { kOstrelAbiVersion, &m_messenger.appSide(), m_window.engineView(),
        &showRootWindow };
    return m_loader.start(context, error) == kOstrelEntryOk;
}
