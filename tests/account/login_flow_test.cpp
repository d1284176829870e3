/*
 * Drives the login page from a tap or a provider's identity through the POST to /rest/user to the
 * home page, then checks the stored preferences, the analytics sink and the overlay. A test opens
 * the root page, prepares the server's answer, starts the login and lets events run until the
 * expected state is reached. A completed login stores its channel under "llw"; one that is
 * declined, refused, cancelled or abandoned leaves that entry as it was. Held answers stop a login
 * midway, so that a test can tap again, cancel or delete the page.
 */
#include "account_fixture.h"

#include "account/login/login_widgets.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_route.h"

#include <QPushButton>
#include <QTest>

namespace {

using accounttest::AccountTest;
using Json = nlohmann::ordered_json;

class LoginFlowTest : public AccountTest {
protected:
    // The body of the last POST /user.
    Json lastUserBody() const { return server.last(QStringLiteral("/rest/user"), QStringLiteral("POST")).json; }
    bool signedInAndHome() const
    {
        // The prefix matches both "TestHome" and "TestHomeNewUser", so tests that care which one
        // is shown compare the full name. There may be no current page at all, hence the null
        // check.
        return RootPages::current() && RootPages::current()->objectName().startsWith(QLatin1String("TestHome"));
    }
};

TEST_F(LoginFlowTest, EmptyPreferencesShowTheSignInPage)
{
    openRoot();
    ASSERT_NE(loginPage(), nullptr);
    EXPECT_EQ(loginPage()->objectName(), "LoginPage");
    EXPECT_TRUE(loginPage()->isVisible());
}

TEST_F(LoginFlowTest, EachChannelSendsItsBodyThenShowsHomeAndKeepsTheChannel)
{
    // Without an identity the case clicks the skip button; with one it hands the identity to the
    // page as a provider's sign-in would.
    struct Case {
        const char* provider;
        std::optional<WAuthData> identity;
        Json expected; // entries the body must hold
        QStringList absent; // keys the body must not hold
    };
    // Apple's identity has no uid here, so the login id falls back to the device's, as it does for
    // skip.
    WAuthData apple;
    apple.email = "a@x.org";
    apple.name = "Ann";
    apple.idToken = "apple-token";
    WAuthData email;
    email.email = "b@x.org";
    email.uid = "uid42";
    email.idToken = "email-token";
    // This uid already has the "zub." prefix and must be sent unchanged, while the email case's
    // "uid42" becomes "zub.uid42". The unset token must appear in the body as null.
    WAuthData google;
    google.email = "c@x.org";
    google.uid = "zub.g77";
    const QString deviceLoginId = QStringLiteral("zub.") + WDeviceUtils::deviceData()->deviceCode.toLower();
    const std::vector<Case> cases {
        { "skip", std::nullopt,
            { { "provider", "skip" }, { "login_id", deviceLoginId.toStdString() }, { "platform", "mac" },
                { "region", "DE" }, { "lang", "en-US" } },
            { "email", "nickname", "id_token" } },
        { "apple", apple,
            { { "provider", "apple" }, { "login_id", deviceLoginId.toStdString() }, { "email", "a@x.org" },
                { "nickname", "Ann" }, { "id_token", "apple-token" } },
            {} },
        { "email", email,
            { { "provider", "email" }, { "login_id", "zub.uid42" }, { "email", "b@x.org" }, { "nickname", nullptr },
                { "id_token", "email-token" } },
            {} },
        { "google", google,
            { { "provider", "google" }, { "login_id", "zub.g77" }, { "email", "c@x.org" }, { "id_token", nullptr } },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        // Everything the previous case left is removed before openRoot builds the next one. A
        // channel still stored from that case could otherwise satisfy part of the wait below.
        server.reset();
        testsupport::await(WStorageUtils::clear());
        window.reset();
        WKeys::instance().resetForTests();
        delete users;
        delete config;
        openRoot();
        LoginPage* page = loginPage();
        ASSERT_NE(page, nullptr);
        if (c.identity)
            page->platformSignInOnSuccess(*c.identity, QString::fromLatin1(c.provider));
        else
            QTest::mouseClick(page->skipButton(), Qt::LeftButton);
        // Waits for the page and the stored channel together, so the checks below do not depend on
        // which comes first.
        ASSERT_TRUE(settle([&] { return signedInAndHome() && pref("llw").has_value(); }));
        const Json body = lastUserBody();
        // The "<absent>" fallback keeps a missing key apart from a null one: the email case
        // expects nickname to be null, and leaving the key out would fail.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(body.value(it.key(), Json("<absent>")), it.value()) << it.key();
        for (const QString& key : c.absent)
            EXPECT_FALSE(body.contains(key.toStdString())) << key.toStdString();
        EXPECT_EQ(pref("llw"), QString::fromLatin1(c.provider));
        // The stand-in made the account just now: the home page is told so.
        EXPECT_EQ(RootPages::current()->objectName(), "TestHomeNewUser");
        EXPECT_EQ(server.count(QStringLiteral("/rest/user"), QStringLiteral("POST")), 1);
    }
}

TEST_F(LoginFlowTest, ANewUserLosesTheSetupMarkAndReportsRegisterAKnownOneLogin)
{
    // The mark is stored beforehand so that its removal by a new user's login can be seen.
    testsupport::await(WStorageUtils::putString(QStringLiteral("has_setup"), QStringLiteral("1")));
    openRoot();
    testsupport::await(loginPage()->handleLogin(QStringLiteral("skip")));
    ASSERT_TRUE(signedInAndHome());
    EXPECT_FALSE(pref("has_setup").has_value());
    // The analytics calls may arrive after handleLogin has ended, so they are waited for.
    ASSERT_TRUE(settle([&] { return !sink->userIds.isEmpty(); }));
    EXPECT_EQ(sink->events, QStringList { "xx_register" });
    EXPECT_EQ(sink->lastParameters, nlohmann::ordered_json({ { "registration_method", "skip" } }));
    // The login id signs requests in: analytics get its hash only.
    const QString loginId = pref("login_id").value_or(QString());
    ASSERT_FALSE(loginId.isEmpty());
    EXPECT_EQ(sink->userIds.last(), FirebaseUtils::analyticsUserId(loginId));
    EXPECT_NE(sink->userIds.last(), loginId);
    EXPECT_TRUE(settle([&] { return server.count(QStringLiteral("/rest/app_log"), QStringLiteral("POST")) == 1; }));

    // The same device again: the stand-in knows the account.
    testsupport::await(WStorageUtils::putString(QStringLiteral("has_setup"), QStringLiteral("1")));
    // Shows a fresh login page in the same process. loginPage() is called again after the drain,
    // since the earlier page has been replaced.
    RootPages::showLogin(content);
    drain();
    testsupport::await(loginPage()->handleLogin(QStringLiteral("skip")));
    EXPECT_EQ(RootPages::current()->objectName(), "TestHome");
    EXPECT_EQ(pref("has_setup"), QStringLiteral("1"));
    // The sink still holds the register event, so the second login brings the count to 2.
    ASSERT_TRUE(settle([&] { return sink->events.size() == 2; }));
    EXPECT_EQ(sink->events.last(), "xx_login");
    EXPECT_EQ(sink->lastParameters, nlohmann::ordered_json({ { "login_method", "skip" } }));
}

TEST_F(LoginFlowTest, ASecondTapWhileWaitingSendsNothingMore)
{
    openRoot();
    // The server takes the request but withholds its answer, which keeps the first login in
    // progress.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/user"), testserver::Scripted::hold());
    LoginPage* page = loginPage();
    auto first = testsupport::watch(page->handleLogin(QStringLiteral("skip")));
    ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(page->busy());
    auto second = testsupport::watch(page->handleLogin(QStringLiteral("skip")));
    // The second call must be finished at once, with no events run in between: it returns because
    // the page is busy and does not queue behind the first.
    EXPECT_TRUE(second->done);
    server.releaseHeld();
    ASSERT_TRUE(settle([&] { return first->done; }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/user"), QStringLiteral("POST")), 1);
    EXPECT_TRUE(signedInAndHome());
}

TEST_F(LoginFlowTest, ARestorableAccountDeclinedLeavesNothingStoredAndTheOldChannel)
{
    // An earlier channel is stored so that an overwrite by the declined login would show.
    testsupport::await(WStorageUtils::putString(QStringLiteral("llw"), QStringLiteral("google")));
    const QString loginId = QStringLiteral("zub.") + WDeviceUtils::deviceData()->deviceCode.toLower();
    // Skip signs in with the device's login id, so the account must carry exactly that id to be
    // found. Status -1 is what makes the page ask about restoring it.
    server.addUser({ { "id", 5 }, { "login_id", loginId.toStdString() }, { "status", -1 } });
    openRoot();
    LoginPage* page = loginPage();
    // The login stops at the alert until a button is clicked, so awaiting it here would never
    // return.
    auto flow = testsupport::watch(page->handleLogin(QStringLiteral("skip")));
    ASSERT_TRUE(settle(
        [&] { return navigator->currentRoute() && qobject_cast<WMacAlertView*>(navigator->currentRoute()->view()); }));
    auto* alert = qobject_cast<WMacAlertView*>(navigator->currentRoute()->view());
    EXPECT_EQ(alert->buttons().at(1)->text(), "Restore");
    alert->buttons().at(0)->click(); // Cancel
    ASSERT_TRUE(settle([&] { return flow->done; }));
    // The server has already answered with the user by now, yet nothing of it may be stored until
    // the restore is confirmed.
    EXPECT_FALSE(pref("login_id").has_value());
    EXPECT_FALSE(pref("user").has_value());
    EXPECT_EQ(pref("llw"), QStringLiteral("google"));
    EXPECT_EQ(RootPages::current(), page);
    EXPECT_FALSE(page->busy());
}

TEST_F(LoginFlowTest, ARestorableAccountConfirmedSignsIn)
{
    const QString loginId = QStringLiteral("zub.") + WDeviceUtils::deviceData()->deviceCode.toLower();
    server.addUser({ { "id", 5 }, { "login_id", loginId.toStdString() }, { "status", -1 } });
    openRoot();
    auto flow = testsupport::watch(loginPage()->handleLogin(QStringLiteral("skip")));
    ASSERT_TRUE(settle(
        [&] { return navigator->currentRoute() && qobject_cast<WMacAlertView*>(navigator->currentRoute()->view()); }));
    // Button 1 is Restore; button 0 is Cancel, as the declined case uses them.
    qobject_cast<WMacAlertView*>(navigator->currentRoute()->view())->buttons().at(1)->click();
    ASSERT_TRUE(settle([&] { return flow->done; }));
    // The full name matters: a restored account counts as known, so the new user's home page must
    // not appear.
    EXPECT_EQ(RootPages::current()->objectName(), "TestHome");
    EXPECT_EQ(pref("login_id"), loginId);
    EXPECT_EQ(pref("llw"), QStringLiteral("skip"));
}

TEST_F(LoginFlowTest, AFailedRequestShowsTheErrorAndTheCancelTheCancelledText)
{
    openRoot();
    LoginPage* page = loginPage();
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/user"),
        testserver::Scripted::apiError(-3, QStringLiteral("account locked")));
    testsupport::await(page->handleLogin(QStringLiteral("skip")));
    EXPECT_EQ(overlay()->kind, WOverlayRequest::Kind::error);
    // The server's own message is shown unchanged.
    EXPECT_EQ(overlayText(), "account locked");
    EXPECT_EQ(RootPages::current(), page);
    EXPECT_FALSE(page->busy());
    EXPECT_FALSE(pref("llw").has_value());

    // Drops the error answer so that the held one applies to the next request.
    server.clearScripts();
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/user"), testserver::Scripted::hold());
    auto flow = testsupport::watch(page->handleLogin(QStringLiteral("skip")));
    ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
    // Moves the UI clock five seconds on without real waiting; the wait's Cancel must be visible
    // by then.
    WUiClock::instance().advance(5000);
    QWidget* panel = WLoadingOverlay::instance().panel();
    ASSERT_NE(panel, nullptr);
    auto* loading = panel->findChild<WCustomLoading*>();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(loading->cancelButton()->isVisible());
    loading->cancelButton()->click();
    ASSERT_TRUE(settle([&] { return flow->done; }));
    EXPECT_EQ(overlayText(), "Cancelled");
    EXPECT_FALSE(page->busy());
    // The answer is released after the cancel, to show that a late success does not take the user
    // to the home page.
    server.releaseHeld();
    drain();
    EXPECT_EQ(RootPages::current(), page);
}

TEST_F(LoginFlowTest, LeavingThePageMidRequestNavigatesNowhereAndKeepsNoChannel)
{
    openRoot();
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/user"), testserver::Scripted::hold());
    // The QPointer becomes null when the page is deleted, so it cannot dangle while the login is
    // still running.
    QPointer<LoginPage> page = loginPage();
    auto flow = testsupport::watch(page->handleLogin(QStringLiteral("skip")));
    ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
    // The page goes while its own request is pending, so the rest of the login has to finish
    // without touching it.
    delete page.data();
    server.releaseHeld();
    ASSERT_TRUE(settle([&] { return flow->done; }));
    drain();
    // The holder still takes the answered user.
    EXPECT_TRUE(pref("login_id").has_value());
    // Storing the channel is the page's part of the login and is skipped once the page is gone,
    // unlike the login id above.
    EXPECT_FALSE(pref("llw").has_value());
    EXPECT_EQ(RootPages::current(), nullptr);
    EXPECT_TRUE(sink->events.isEmpty());
}

TEST(LoginPayload, UidRulesAndNulls)
{
    WAuthData none;
    // Unset fields are sent as null, but login_id is left out altogether, so the payload does not
    // override the device's id with null.
    EXPECT_EQ(LoginPage::signInPayload(none),
        (Json { { "email", nullptr }, { "nickname", nullptr }, { "id_token", nullptr } }));
    WAuthData empty;
    empty.uid = "";
    // An empty uid counts as no uid; otherwise the login id would be a bare "zub.".
    EXPECT_FALSE(LoginPage::signInPayload(empty).contains("login_id"));
    WAuthData plain;
    plain.uid = "abc";
    EXPECT_EQ(LoginPage::signInPayload(plain)["login_id"], "zub.abc");
    WAuthData prefixed;
    prefixed.uid = "zub.abc";
    // A prefix already present is not doubled into "zub.zub.abc".
    EXPECT_EQ(LoginPage::signInPayload(prefixed)["login_id"], "zub.abc");
    WAuthData lookalike;
    lookalike.uid = "zubabc";
    // The dot is part of the prefix: "zubabc" merely starts with the same letters, so it is
    // prefixed like any other uid.
    EXPECT_EQ(LoginPage::signInPayload(lookalike)["login_id"], "zub.zubabc");
}

} // namespace
