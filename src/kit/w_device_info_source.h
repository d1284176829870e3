#pragma once

#include <QLocale>
#include <QString>

#include <qcorotask.h>

#include <optional>

// What the machine reports about itself.
struct WMachineInfo {
    QString model;
    QString osRelease;
    // Empty when the machine gives none.
    QString systemGuid;
    QString computerName;
};

// Where device data comes from; tests substitute their own.
class WDeviceInfoSource {
public:
    virtual ~WDeviceInfoSource() = default;
    // The device locale, or nothing when the platform gives none. May throw.
    virtual std::optional<QLocale> deviceLocale() = 0;
    // May throw; the device record is then not built.
    virtual QCoro::Task<WMachineInfo> machineInfo() = 0;
};

// Linux: the model from the DMI product name, the OS release from QSysInfo, the system GUID as
// an app-keyed SHA-256 of the machine id (the raw id never leaves this class), the host name.
class WLinuxDeviceInfoSource : public WDeviceInfoSource {
public:
    explicit WLinuxDeviceInfoSource(QString dmiProductPath = QStringLiteral("/sys/class/dmi/id/product_name"),
        QString machineIdPath = QStringLiteral("/etc/machine-id"));

    std::optional<QLocale> deviceLocale() override;
    QCoro::Task<WMachineInfo> machineInfo() override;

    // The GUID derived from a machine id; "" for an empty id.
    static QString guidOfMachineId(const QByteArray& machineId);

private:
    QString m_dmiProductPath;
    QString m_machineIdPath;
};
