#pragma once

#include "kit/app_config.h"
#include "kit/net/common_apis.h"
#include "kit/net/w_http_client.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_keys.h"
#include "kit/w_package_utils.h"

#include "kit_test_util.h"
#include "store_test_util.h"
#include "stand_in_server.h"

#include <QFile>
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

// Collects what is written to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    QString text()
    {
        restore();
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The WException a failed task ends with.
template <typename T> WException exceptionOf(QCoro::Task<T>&& task)
{
    const std::exception_ptr error = awaitFailure(std::move(task));
    if (!error)
        return WException(QStringLiteral("none"), QStringLiteral("the task did not fail"));
    try {
        std::rethrow_exception(error);
    } catch (const WException& e) {
        return e;
    } catch (const std::exception& e) {
        return WException(QStringLiteral("not a WException"), QString::fromUtf8(e.what()));
    }
}

} // namespace kittest
