/*
 * Keeps one process-wide device state and builds the device record from it. init() asks the source
 * for locale and machine data, settles the device code through the preferences, and publishes the
 * record last; the getters read the same state, so before init() they give defaults. The state has
 * no lock.
 */
#include "kit/w_device_utils.h"

#include "kit/store/w_storage_utils.h"
#include "kit/w_platform_event_bridge.h"

#include <QGuiApplication>
#include <QWidget>

#include <cmath>

namespace {

const QString kDeviceCodeKey = QStringLiteral("w_dvcode");

struct DeviceState {
    QLocale locale { QLocale::English, QLocale::UnitedStates };
    std::optional<QLocale> i18nLocale;
    std::optional<WDeviceData> data;
    bool isTablet = false;
    // Null until first needed; source() then creates the Linux one.
    std::unique_ptr<WDeviceInfoSource> source;
};

DeviceState& deviceState()
{
    static DeviceState value;
    return value;
}

// The reference lasts only until setSource() or resetForTests() replaces the source, so neither
// may run while init() is waiting on it.
WDeviceInfoSource& source()
{
    if (!deviceState().source)
        deviceState().source = std::make_unique<WLinuxDeviceInfoSource>();
    return *deviceState().source;
}

QString storedDeviceCode()
{
    try {
        return WStorageUtils::getString(kDeviceCodeKey).value_or(QString());
    } catch (...) {
        return QString(); // the preferences may not be open yet
    }
}

// A failed write is swallowed so that the record is still built; the next run then finds no code
// and derives it again. The reference parameter stays valid because init() awaits this call while
// its own local holds the text.
QCoro::Task<void> storeDeviceCode(const QString& code)
{
    try {
        co_await WStorageUtils::putString(kDeviceCodeKey, code);
    } catch (...) { }
}

} // namespace

nlohmann::ordered_json WDeviceData::toJson() const
{
    return nlohmann::ordered_json {
        { "device", device.toStdString() },
        { "device_code", deviceCode.toStdString() },
        { "platform", platform.toStdString() },
        { "system_version", systemVersion.toStdString() },
        { "utsname_version", utsnameVersion.toStdString() },
        { "language", language.toStdString() },
        { "country", country.toStdString() },
    };
}

QString WDeviceData::toString() const
{
    return QString::fromStdString(toJson().dump());
}

QLocale WDeviceUtils::locale()
{
    return deviceState().locale;
}

QLocale WDeviceUtils::i18nLocale()
{
    // Falls back at call time, so the result follows the device locale once init() has read it.
    return deviceState().i18nLocale.value_or(deviceState().locale);
}

void WDeviceUtils::setI18nLocale(std::optional<QLocale> locale)
{
    deviceState().i18nLocale = std::move(locale);
}

const std::optional<WDeviceData>& WDeviceUtils::deviceData()
{
    return deviceState().data;
}

bool WDeviceUtils::isTablet()
{
    return deviceState().isTablet;
}

void WDeviceUtils::setSource(std::unique_ptr<WDeviceInfoSource> source)
{
    deviceState().source = std::move(source);
}

void WDeviceUtils::resetForTests(std::unique_ptr<WDeviceInfoSource> source)
{
    deviceState() = DeviceState {};
    deviceState().source = std::move(source);
}

QCoro::Task<WDeviceData> WDeviceUtils::init()
{
    // Copies: QCoro's co_return moves from an lvalue it is given.
    if (deviceState().data)
        co_return WDeviceData(*deviceState().data);

    QString language;
    QString country;
    // A locale failure does not stop init(): language and country go out empty, and locale() keeps
    // its earlier value, en-US on a first run.
    try {
        if (const std::optional<QLocale> device = source().deviceLocale()) {
            deviceState().locale = *device;
            language = QLocale::languageToCode(device->language());
            if (device->territory() != QLocale::AnyTerritory)
                country = QLocale::territoryToCode(device->territory());
        }
    } catch (...) {
        language.clear();
        country.clear();
    }

    const QString stored = storedDeviceCode();
    // An exception from here leaves the state without a record, so a later init() call tries
    // again.
    const WMachineInfo machine = co_await source().machineInfo();

    QString deviceCode = stored;
    // A stored code wins over the machine's current data, so the code stays the same after a host
    // rename. An empty stored text counts as none.
    if (deviceCode.isEmpty()) {
        deviceCode = machine.systemGuid.isEmpty() ? machine.computerName : machine.systemGuid;
        co_await storeDeviceCode(deviceCode);
    }

    deviceState().isTablet = true;
    WDeviceData data { machine.model, deviceCode, QStringLiteral("mac"), machine.osRelease, QString(), language,
        country };
    deviceState().data = data;
    co_return data;
}

// Keeps the text before the second dot, or before the only one: "15.1.1" is cut to "15.1". A text
// without a dot, such as "26", is parsed whole.
double WDeviceUtils::osVersionOf(const QString& systemVersion)
{
    QString text = systemVersion;
    const qsizetype first = text.indexOf(QLatin1Char('.'));
    if (first > 0) {
        const qsizetype second = text.indexOf(QLatin1Char('.'), first + 1);
        text = text.left(second >= 0 ? second : first);
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 9999;
}

double WDeviceUtils::osVersion()
{
    // Before init() the text is empty, which gives 9999.
    return osVersionOf(deviceState().data ? deviceState().data->systemVersion : QString());
}

bool WDeviceUtils::isLightBrightness(const QWidget* context)
{
    const QPalette palette = context ? context->palette() : QGuiApplication::palette();
    return brightnessOfPalette(palette) == WBrightness::light;
}
