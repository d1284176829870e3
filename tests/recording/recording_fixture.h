#pragma once

#include "recording/session/w_recorder_ios_method_channel.h"
#include "support/fake_host.h"
#include "support/fake_recorder_host.h"
#include "support/wait.h"

#include "kit/app_config.h"
#include "kit/config/w_config_provider.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_keys.h"
#include "kit/w_package_utils.h"
#include "stand_in_server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace recordingtest {

using Json = nlohmann::ordered_json;

// A fake host serving the recorder, the stand-in server for logs and reports, loaded preferences,
// the kit's manual clock and a large layout (84 levels kept). No navigator until mountConfig.
class RecordingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        ASSERT_TRUE(server.start());
        AppConfig::Identity identity;
        identity.apiBase = server.baseUrl();
        AppConfig::setIdentity(identity);
        WPackageUtils::resetForTests([]() -> QCoro::Task<WPackageInfo> {
            co_return WPackageInfo { QStringLiteral("Ostrel"), QStringLiteral("app.ostrel"), QStringLiteral("1.2.3"),
                QStringLiteral("45") };
        });
        testsupport::await(WPackageUtils::init());
        CommonApis::resetForTests();
        CommonApis::setNetworkProbeUrl(server.baseUrl() + QStringLiteral("/rest/config"));
        WKeys::instance().resetForTests();
        WUiClock::instance().setManual(true);
        WScreenUtil::instance().setTabletLayout(true);
        WRecorderIOSMethodChannel::setMessenger(&host.appSide());
        recorder = std::make_unique<testsupport::FakeRecorderHost>(host.hostSide());
    }

    void TearDown() override
    {
        recorder.reset();
        WRecorderIOSMethodChannel::setMessenger(nullptr);
        WKeys::instance().resetForTests();
        config.reset();
        WUiClock::instance().setManual(false);
        CommonApis::setNetworkProbeUrl({});
        CommonApis::resetForTests();
        WPackageUtils::resetForTests();
        AppConfig::setIdentity({});
        WStorageUtils::resetForTests();
    }

    // A configuration holder with `values` above a mounted navigator.
    void mountConfig(const Json& values = Json::object())
    {
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), values));
        config = std::make_unique<WConfigProvider>();
        WKeys::instance().mount(config.get());
        WKeys::instance().navigatorKey.mount(&navigator);
    }

    // Lets queued channel messages through.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Runs a task to its end while the manual clock moves on in small steps, for work that waits
    // on the kit's clock (closing live transcription waits 200 ms).
    template <class T> static T ticking(QCoro::Task<T>&& task)
    {
        std::optional<T> value;
        std::exception_ptr failure;
        bool done = false;
        auto run = [](QCoro::Task<T> inner, std::optional<T>* out, std::exception_ptr* error,
                       bool* finished) -> QCoro::Task<void> {
            try {
                out->emplace(co_await inner);
            } catch (...) {
                *error = std::current_exception();
            }
            *finished = true;
        };
        QCoro::Task<void> runner = run(std::move(task), &value, &failure, &done);
        tickUntil([&done] { return done; });
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }

    // Moves the manual clock on in 20 ms steps until `done` holds (at most a simulated minute).
    static bool tickUntil(const std::function<bool()>& done)
    {
        for (int step = 0; step < 3000 && !done(); ++step) {
            WUiClock::instance().advance(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return done();
    }

    static WRecorderIOSMethodChannel& channel() { return WRecorderIOSMethodChannel::instance(); }

    QTemporaryDir dir;
    testserver::StandInServer server;
    testsupport::FakeHost host;
    std::unique_ptr<testsupport::FakeRecorderHost> recorder;
    std::unique_ptr<WConfigProvider> config;
    QWidget navigator;
};

} // namespace recordingtest
