#pragma once

#include "support/exception_of.h"
#include "support/stderr_capture.h"

#include "kit/app_config.h"
#include "kit/net/common_apis.h"
#include "kit/net/w_http_client.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_keys.h"
#include "kit/w_package_utils.h"

#include "kit_test_util.h"
#include "stand_in_server.h"
#include "store_test_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace kittest {

using Json = nlohmann::ordered_json;

class FixedDeviceSource : public WDeviceInfoSource {
public:
    std::optional<QLocale> deviceLocale() override { return QLocale(QLocale::English, QLocale::UnitedStates); }
    QCoro::Task<WMachineInfo> machineInfo() override
    {
        co_return WMachineInfo { QStringLiteral("Mac15,3"), QStringLiteral("15.1.1"), QStringLiteral("MAC-GUID-7"),
            QStringLiteral("studio") };
    }
};

// A stand-in server, loaded preferences, package information "1.2.3", an en-US interface and
// waits between repetitions that are recorded instead of slept. No device record, no navigator
// and nobody signed in until a test asks for them.
class ServerFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(server.start());
        setServerBase(server.baseUrl());
        testsupport::await(WStorageUtils::init());
        WPackageUtils::resetForTests([]() -> QCoro::Task<WPackageInfo> {
            co_return WPackageInfo { QStringLiteral("Ostrel"), QStringLiteral("app.ostrel"), QStringLiteral("1.2.3"),
                QStringLiteral("45") };
        });
        testsupport::await(WPackageUtils::init());
        WDeviceUtils::resetForTests(std::make_unique<FixedDeviceSource>());
        WDeviceUtils::setI18nLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        CommonApis::resetForTests();
        WKeys::instance().resetForTests();
        WHttpClient::setDelayFunction([this](int ms) -> QCoro::Task<void> {
            delays.push_back(ms);
            co_return;
        });
    }

    void TearDown() override
    {
        // A call still open when this server goes is sent again by the network layer to whatever
        // listens on the port next, which may be the next test's server: end such calls here.
        for (QNetworkReply* reply : WHttpClient::manager().findChildren<QNetworkReply*>()) {
            if (!reply->isFinished())
                reply->abort();
        }
        QCoreApplication::processEvents();
        WHttpClient::setDelayFunction({});
        WKeys::instance().resetForTests();
        CommonApis::resetForTests();
        WDeviceUtils::resetForTests();
        WPackageUtils::resetForTests();
        AppConfig::setIdentity({});
        StoreFixture::TearDown();
    }

    static void setServerBase(const QString& base)
    {
        AppConfig::Identity identity;
        identity.apiBase = base;
        AppConfig::setIdentity(identity);
    }

    void initDevice() { testsupport::await(WDeviceUtils::init()); }
    void storeLoginId(const QString& loginId)
    {
        testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), loginId));
    }
    void mountNavigator() { WKeys::instance().navigatorKey.mount(&navigator); }

    // A base URL on which nothing listens.
    static QString refusedBase()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    // The query of a logged request as an ordered list of keys.
    static QStringList queryKeys(const testserver::LoggedRequest& logged)
    {
        QStringList keys;
        for (const auto& [key, value] : logged.query)
            keys.append(key);
        return keys;
    }
    static QStringList bodyKeys(const testserver::LoggedRequest& logged)
    {
        QStringList keys;
        for (const auto& item : logged.json.items())
            keys.append(QString::fromStdString(item.key()));
        return keys;
    }

    testserver::StandInServer server;
    std::vector<int> delays;
    QWidget navigator;
};

using testsupport::StdoutCapture;

using testsupport::exceptionOf;

} // namespace kittest
