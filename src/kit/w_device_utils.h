#pragma once

#include "kit/w_device_info_source.h"

#include <QLocale>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

// The device record sent to the server.
struct WDeviceData {
    QString device;
    QString deviceCode;
    QString platform;
    QString systemVersion;
    QString utsnameVersion;
    QString language;
    QString country;

    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

class WDeviceUtils {
public:
    // The device locale; en-US until init reads the platform's.
    static QLocale locale();
    // The interface locale; the device locale while unset.
    static QLocale i18nLocale();
    static void setI18nLocale(std::optional<QLocale> locale);
    static const std::optional<WDeviceData>& deviceData();
    static bool isTablet();

    // Builds the device record once; later calls yield the same record. The device code is the
    // one stored under "w_dvcode" or, on the first run, the system GUID (else the computer
    // name), then stored.
    static QCoro::Task<WDeviceData> init();

    // The OS release as a number: "15.1.1" gives 15.1, "15.1" gives 15, a non-number 9999.
    static double osVersion();
    static bool isIos26() { return osVersion() >= 26; }
    static bool isMobile() { return false; }
    // Light when the widget's palette (the application's without a widget) is light.
    static bool isLightBrightness(const QWidget* context);

    static void setSource(std::unique_ptr<WDeviceInfoSource> source);
    // Tests: back to the state before init, with the given source (the Linux one when null).
    static void resetForTests(std::unique_ptr<WDeviceInfoSource> source = nullptr);

    // The osVersion rule on a release text.
    static double osVersionOf(const QString& systemVersion);
};
