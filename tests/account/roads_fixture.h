#pragma once

#include "account_fixture.h"
#include "fake_browser.h"

#include "platform/w_platform_services.h"
#include "support/web_host_in_force.h"

namespace accounttest {

// The account tests with the real Apple and Google roads: the stand-in's identity service and
// Google endpoints in the deployment, a browser double that follows the stand-in's redirects, and
// the kit's clock running (the roads wait on real sockets).
class RoadsTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        nlohmann::ordered_json deployment { { "web_host", server.baseUrl().toStdString() },
            { "identity_base_url", server.identityBaseUrl().toStdString() }, { "google_client_id", "ostrel-stand-in" },
            { "google_auth_url", (server.baseUrl() + QStringLiteral("/oauth/authorize")).toStdString() },
            { "google_token_url", (server.baseUrl() + QStringLiteral("/oauth/token")).toStdString() } };
        const QString path = deploymentDir.filePath(QStringLiteral("deployment.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(deployment.dump()));
        file.close();
        // The process keeps the first deployment it read: this test's web host is put in force.
        webHost = std::make_unique<testsupport::WebHostInForce>(server.baseUrl());
        browser = std::make_shared<FakeBrowser>();
        WPlatformServices::setUrlLauncher(browser);
        WUiClock::instance().setManual(false);
    }
    void TearDown() override
    {
        testsupport::waitUntil([this] { return browser->running == 0; });
        webHost.reset();
        AccountTest::TearDown();
    }

    std::shared_ptr<FakeBrowser> browser;
    std::unique_ptr<testsupport::WebHostInForce> webHost;
};

} // namespace accounttest
