/*
 * Clicks the provider buttons on the sign-in page and follows a sign-in through to what the server
 * received. A test opens the root, clicks, and settles until the home page stands or a toast
 * shows; then it reads the last POST to /rest/user and the stored llw preference. The fixture's
 * server plays both the provider and the backend, so provider answers are set on it before the
 * click.
 */
#include "roads_fixture.h"

#include "account/login/login_widgets.h"

#include <QTest>

namespace {

using Json = nlohmann::ordered_json;

// The sign-in page's Apple and Google buttons run the real roads and the server sign-in after them.
class SignInRoadsTest : public accounttest::RoadsTest {
protected:
    Json lastUserBody() const { return server.last(QStringLiteral("/rest/user"), QStringLiteral("POST")).json; }
    bool home() const
    {
        // The null check lets settle poll this at a moment when current() returns nothing.
        return RootPages::current() && RootPages::current()->objectName().startsWith(QLatin1String("TestHome"));
    }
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
    // The login id is the provider's sub behind a prefix: g-512 gives zub.g-512.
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
    // A denial ends the flow before the server sign-in, so no user POST may be recorded.
    EXPECT_EQ(server.requests(QStringLiteral("/rest/user"), QStringLiteral("POST")).size(), 0u);
}

} // namespace
