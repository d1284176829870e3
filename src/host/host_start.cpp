#include "host/host_start.h"

#include "host/w_recorder_mac_os_plugin.h"

HostStart::HostStart()
    : m_plugins(m_messenger.hostSide())
{
    // The recorder comes last, after every platform plug-in, and lives as long as the process.
    m_plugins.add(
        QStringLiteral("recorder"), [](engine::BinaryMessenger& host) { WRecorderMacOSPlugin::registerWith(host); });
}

bool HostStart::start(const QString& path, QString* error)
{
    return m_loader.load(path, error) && callEntry(error);
}

bool HostStart::start(OstrelAppEntry entry, QString* error)
{
    m_loader.use(entry);
    return callEntry(error);
}

bool HostStart::callEntry(QString* error)
{
    const OstrelHostContext context { kOstrelAbiVersion, &m_messenger.appSide(), m_window.engineView() };
    if (m_loader.start(context, error) != kOstrelEntryOk)
        return false;
    // Shown from the event loop, after anything start-up posted: a second instance quits unseen.
    QMetaObject::invokeMethod(&m_window, &QWidget::show, Qt::QueuedConnection);
    return true;
}
