#include "account_fixture.h"
#include "fake_browser.h"

#include "platform/w_platform_services.h"
#include "support/web_host_in_force.h"

#include <QTest>

namespace {

using accounttest::AccountTest;
using Json = nlohmann::ordered_json;

// The sign-in page's Apple and Google buttons run the real roads: the system browser (a browser
// double that follows the stand-in's redirects) and the server sign-in after them.
class SignInRoadsTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        Json deployment { { "web_host", server.baseUrl().toStdString() },
            { "identity_base_url", server.identityBaseUrl().toStdString() },
            { "google_client_id", "ostrel-stand-in" },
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
        // The roads wait on real sockets: the kit's clock runs.
        WUiClock::instance().setManual(false);
    }
    void TearDown() override
    {
        testsupport::waitUntil([this] { return browser->running == 0; });
        webHost.reset();
        AccountTest::TearDown();
    }

    Json lastUserBody() const { return server.last(QStringLiteral("/rest/user"), QStringLiteral("POST")).json; }
    bool home() const
    {
        return RootPages::current() && RootPages::current()->objectName().startsWith(QLatin1String("TestHome"));
    }

    std::shared_ptr<FakeBrowser> browser;
    std::unique_ptr<testsupport::WebHostInForce> webHost;
};

TEST_F(SignInRoadsTest, GoogleFromTheButtonSignsInWithTheAccountIdAndToken)
{
    openRoot();
    ASSERT_NE(loginPage(), nullptr);
    server.oauth().googleSub = QStringLiteral("g-512");
    server.oauth().googleEmail = QStringLiteral("ann@example.com");
    QTest::mouseClick(loginPage()->googleButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return home(); }));
    const Json body = lastUserBody();
    EXPECT_EQ(body["provider"], "google");
    EXPECT_EQ(body["login_id"], "zub.g-512");
    EXPECT_EQ(body["email"], "ann@example.com");
    EXPECT_FALSE(body["id_token"].get<std::string>().empty());
    EXPECT_EQ(pref("llw"), QStringLiteral("google"));
}

TEST_F(SignInRoadsTest, AppleFromTheButtonSignsInThroughTheWebPageAndItsLink)
{
    openRoot();
    ASSERT_NE(loginPage(), nullptr);
    QTest::mouseClick(loginPage()->appleButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return home(); }));
    ASSERT_FALSE(browser->opened.isEmpty());
    EXPECT_EQ(browser->opened.first().path(), "/login/macos");
    const Json body = lastUserBody();
    EXPECT_EQ(body["provider"], "apple");
    EXPECT_FALSE(body["id_token"].get<std::string>().empty());
    EXPECT_EQ(pref("llw"), QStringLiteral("apple"));
}

TEST_F(SignInRoadsTest, ADeniedGoogleSignInLeavesThePageWithTheCancelledToast)
{
    openRoot();
    server.oauth().denyAuthorization = true;
    QTest::mouseClick(loginPage()->googleButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return overlayText() == QStringLiteral("Cancelled"); }));
    EXPECT_NE(loginPage(), nullptr);
    EXPECT_EQ(server.requests(QStringLiteral("/rest/user"), QStringLiteral("POST")).size(), 0u);
}

} // namespace
