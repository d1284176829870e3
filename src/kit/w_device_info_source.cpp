/*
 * Gathers the locale, model, OS release, host name and a hashed machine id on Linux. The files are
 * read anew on each machineInfo() call, and one that cannot be opened leaves its field empty
 * instead of failing the call.
 */
#include "kit/w_device_info_source.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

namespace {

// Trimming drops the trailing newline, which would otherwise end up in the model and change the
// digest.
QByteArray readTrimmed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

} // namespace

WLinuxDeviceInfoSource::WLinuxDeviceInfoSource(QString dmiProductPath, QString machineIdPath)
    : m_dmiProductPath(std::move(dmiProductPath))
    , m_machineIdPath(std::move(machineIdPath))
{ }

std::optional<QLocale> WLinuxDeviceInfoSource::deviceLocale()
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return std::nullopt;
    return locale;
}

QString WLinuxDeviceInfoSource::guidOfMachineId(const QByteArray& machineId)
{
    // Without this check, all machines lacking an id would share the digest of the bare prefix.
    if (machineId.isEmpty())
        return QString();
    // Keyed with the app's own prefix so the id cannot be matched across applications.
    const QByteArray digest = QCryptographicHash::hash("ostrel-device-guid:" + machineId, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QCoro::Task<WMachineInfo> WLinuxDeviceInfoSource::machineInfo()
{
    WMachineInfo info;
    info.model = QString::fromUtf8(readTrimmed(m_dmiProductPath));
    info.osRelease = QSysInfo::productVersion();
    info.systemGuid = guidOfMachineId(readTrimmed(m_machineIdPath));
    info.computerName = QSysInfo::machineHostName();
    co_return info;
}
