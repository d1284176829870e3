// Google sign-in in the system browser against the stand-in's authorization and token endpoints.
#include "idp_fixture.h"

#include "account/firebase/google_sign_in.h"
#include "account/login/google_login.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "support/task_outcome.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QUrlQuery>

using accounttest::SignInFixture;

namespace {

// Adds the OAuth settings to the fixture and drives the sign-in at two levels: GoogleSignIn
// directly, where a failure arrives as an exception, and the GoogleLogin control, where it arrives
// as a toast and an owner that is not called.
class GoogleSignInTest : public SignInFixture {
protected:
    void SetUp() override
    {
        // The base goes first because it starts the server, whose base URL is written into the
        // settings below.
        SignInFixture::SetUp();
        useDeployment({ { "google_client_id", "client-1" },
            { "google_auth_url", (server.baseUrl() + QStringLiteral("/oauth/authorize")).toStdString() },
            { "google_token_url", (server.baseUrl() + QStringLiteral("/oauth/token")).toStdString() } });
    }

    // Runs the control's sign-in to its end; what its owner received.
    std::vector<WAuthData> loginThroughControl()
    {
        // The callback holds a reference to this vector, so the task is awaited to its end before
        // the vector is returned. An empty result means the owner was not called, and the test
        // then looks at the toast for the reason.
        std::vector<WAuthData> received;
        GoogleLogin login([&received](const WAuthData& data) { received.push_back(data); }, new QWidget);
        testsupport::await(login.state().handleLogin());
        return received;
    }

    // Turns an expected failure into a value the test can inspect. ADD_FAILURE is used because the
    // fatal assertions need a void function. After it a default exception is returned, so the
    // caller still has something to compare. Exceptions of other types pass through and fail the
    // test.
    static WException failureOf(QCoro::Task<FirebaseUser> task)
    {
        try {
            testsupport::await(std::move(task));
        } catch (const WException& error) {
            return error;
        }
        ADD_FAILURE() << "the sign-in succeeded";
        return {};
    }
};

} // namespace

TEST_F(GoogleSignInTest, TheBrowserRoundTripGivesTheAccountAndItsIdToken)
{
    const FirebaseUser user = testsupport::await(GoogleSignIn::instance().signIn());
    EXPECT_EQ(user.email, QStringLiteral("user@example.com"));
    EXPECT_EQ(user.uid, QStringLiteral("google-uid-1"));
    // Reading the returned token again shows that it belongs to the same account as the user
    // beside it.
    EXPECT_EQ(GoogleSignIn::userFromIdToken(user.idToken).uid, QStringLiteral("google-uid-1"));

    // The page opened outside the app, asking for the address with a PKCE challenge and a state.
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(browser->modes.front(), WLaunchMode::externalApplication);
    const auto authorize = server.last(QStringLiteral("/oauth/authorize"), QStringLiteral("GET"));
    EXPECT_EQ(authorize.queryValue(QStringLiteral("client_id")), QStringLiteral("client-1"));
    EXPECT_EQ(authorize.queryValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_TRUE(
        authorize.queryValue(QStringLiteral("scope")).split(QLatin1Char(' ')).contains(QStringLiteral("email")));
    // The state ties the browser's return to this sign-in, so it must be long enough not to be
    // guessed; a short or missing one fails here.
    EXPECT_GE(authorize.queryValue(QStringLiteral("state")).size(), 16);
    const QUrl redirect(authorize.queryValue(QStringLiteral("redirect_uri")));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));

    // The verifier sent with the code is the one the challenge was made from.
    const QUrlQuery token(QString::fromUtf8(server.last(QStringLiteral("/oauth/token"), QStringLiteral("POST")).body));
    const QString verifier = token.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
    // 43 characters is the shortest verifier PKCE allows, the length of 32 bytes in base64url
    // without padding.
    EXPECT_GE(verifier.size(), 43);
    // With S256 the challenge is the SHA-256 of the verifier's ASCII characters in base64url. The
    // trailing "=" must be dropped and the URL alphabet used, or equal hashes would compare as
    // different text.
    EXPECT_EQ(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
        authorize.queryValue(QStringLiteral("code_challenge")).toLatin1());
    // The loopback page answered the browser and then stopped listening.
    testsupport::waitUntil([this] { return browser->finished == 1; });
    EXPECT_EQ(browser->lastStatus, 200);
    // Two visits: the authorization address and the loopback address it redirected to.
    EXPECT_EQ(browser->visited.size(), 2);
}

TEST_F(GoogleSignInTest, TheControlHandsOnAddressIdAndTokenAndClosesTheWait)
{
    // An address unlike the one the first test expects, so it can reach the owner only through
    // this server's answer.
    server.oauth().googleEmail = QStringLiteral("second@example.com");
    const std::vector<WAuthData> received = loginThroughControl();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].email, QStringLiteral("second@example.com"));
    EXPECT_EQ(received[0].uid, QStringLiteral("google-uid-1"));
    // The token is optional in WAuthData, so it is asserted before it is dereferenced on the next
    // line.
    ASSERT_TRUE(received[0].idToken.has_value());
    EXPECT_EQ(GoogleSignIn::userFromIdToken(*received[0].idToken).email, QStringLiteral("second@example.com"));
    EXPECT_FALSE(received[0].name.has_value());
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

TEST_F(GoogleSignInTest, AnAnswerOfAccessDeniedIsACancellation)
{
    server.oauth().denyAuthorization = true;
    EXPECT_TRUE(failureOf(GoogleSignIn::instance().signIn()).isCancelledError());
    // A refusal brings no code back, so there is nothing to exchange.
    EXPECT_EQ(server.count(QStringLiteral("/oauth/token")), 0);

    // The refusal is still in force for this second run. Through the control it gives the
    // cancelled text, not the failure text.
    EXPECT_TRUE(loginThroughControl().empty());
    EXPECT_EQ(toastText(), wTr(Msg::commonCancelled));
}

// Any page or local program can send the browser to the loopback address while the sign-in
// waits: a request without the sign-in's state is answered and ignored, whatever it says, and the
// real return still signs in.
TEST_F(GoogleSignInTest, ALoopbackRequestWithoutTheSignInsStateIsIgnored)
{
    // The fake browser records the address without visiting it, so the sign-in stays waiting and
    // the test sends the loopback requests itself.
    browser->follow = false;
    auto outcome = testsupport::watch(GoogleSignIn::instance().signIn());
    ASSERT_TRUE(testsupport::waitUntil([this] { return browser->opened.size() == 1; }));
    // The loopback address and the state are taken from the authorization address the app opened.
    const QUrlQuery authorize(browser->opened.front());
    const QUrl loopback(authorize.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    const QString state = authorize.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    ASSERT_FALSE(state.isEmpty());
    // Refusals and codes are tried with a wrong state and with none. The last query carries the
    // real state less its final character, so a state of 16 characters is sent as 15; a comparison
    // that accepts a prefix would fail here.
    for (const QString& query :
        { QStringLiteral("error=access_denied&state=forged"), QStringLiteral("error=access_denied"),
            QStringLiteral("code=code-1&state=forged"), QStringLiteral("code=code-1"),
            QStringLiteral("error=access_denied&state=") + state.left(state.size() - 1) }) {
        SCOPED_TRACE(query.toStdString());
        QUrl forged = loopback;
        forged.setQuery(query);
        testsupport::await(browser->browse(forged));
        EXPECT_EQ(browser->lastStatus, 200);
        // Gives the sign-in a chance to act on the request; without it, done could be false merely
        // because nothing had run yet.
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome->done);
    }
    // Two of the ignored requests carried a code, and neither was exchanged.
    EXPECT_EQ(server.count(QStringLiteral("/oauth/token")), 0);

    // The real round trip comes last: its redirect carries the right state, and it succeeds only
    // if the listener outlived the five requests before it.
    testsupport::await(browser->browse(browser->opened.front()));
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome->done; }));
    EXPECT_FALSE(outcome->error.has_value());
    EXPECT_EQ(server.count(QStringLiteral("/oauth/token"), QStringLiteral("POST")), 1);
    EXPECT_EQ(GoogleSignIn::instance().currentUser()->uid, QStringLiteral("google-uid-1"));
}

// A browser that never comes back: the wait says what it waits for and offers Cancel at once.
TEST_F(GoogleSignInTest, TheWaitSaysItWaitsForTheBrowserAndItsCancelEndsTheSignIn)
{
    browser->follow = false;
    std::vector<WAuthData> received;
    GoogleLogin login([&received](const WAuthData& data) { received.push_back(data); }, new QWidget);
    // The task is watched, not awaited, because it cannot end until the test cancels it.
    auto outcome = testsupport::watch(login.state().handleLogin());
    ASSERT_TRUE(testsupport::waitUntil([this] { return browser->opened.size() == 1; }));
    WCustomLoading* wait = browserWait();
    ASSERT_NE(wait, nullptr);
    const QLabel* title = wait->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), wTr(Msg::loginWaitingForBrowser));
    // No clock is advanced before this check: Cancel must be there as soon as the wait is shown.
    EXPECT_TRUE(wait->isCancelOffered());

    cancelWait();
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome->done; }));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(toastText(), wTr(Msg::commonCancelled));
    // The page answering afterwards finds nobody listening.
    testsupport::await(browser->browse(browser->opened.front()));
    // Any status but 200 will do, since what counts is that the sign-in's page no longer answers.
    EXPECT_NE(browser->lastStatus, 200);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(server.count(QStringLiteral("/oauth/token")), 0);
}

// The page holding the button goes (Escape, back) while the browser is out: the wait goes with it
// and the sign-in ends, with nobody left to toast to.
TEST_F(GoogleSignInTest, LeavingThePageEndsTheWaitAndTheSignIn)
{
    browser->follow = false;
    std::vector<WAuthData> received;
    auto* page = new QWidget;
    // The control is on the heap and belongs to the page, so that deleting the page destroys it
    // while handleLogin is still suspended.
    auto* login = new GoogleLogin([&received](const WAuthData& data) { received.push_back(data); }, new QWidget, page);
    auto outcome = testsupport::watch(login->state().handleLogin());
    ASSERT_TRUE(testsupport::waitUntil([this] { return browser->opened.size() == 1; }));
    ASSERT_NE(browserWait(), nullptr);

    delete page;
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome->done; }));
    // The task must finish normally even though its control is gone; an exception escaping from it
    // would show up here.
    EXPECT_FALSE(outcome->failure);
    EXPECT_FALSE(WLoadingUtils::isShowing());
    // toastText gives nullopt when the overlay has no request or one of another kind, so neither
    // the cancelled nor the failure text may appear.
    EXPECT_EQ(toastText(), std::nullopt);
    testsupport::await(browser->browse(browser->opened.front()));
    EXPECT_NE(browser->lastStatus, 200);
    EXPECT_TRUE(received.empty());
}

TEST_F(GoogleSignInTest, ATokenFailureIsTheSignInFailure)
{
    // arrange is stored and not run at once, because it has to take effect after the loop has
    // reset the server.
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases {
        { "server error", [this] { server.script(QStringLiteral("/oauth/token"), testserver::Scripted::http(500)); } },
        { "challenge changed on the way",
            [this] {
                // The server is given "tampered" as the challenge while the app still sends its
                // own verifier. The verifier's hash does not match, so the exchange is refused.
                browser->rewrite
                    = FakeBrowser::replacingQueryItem(QStringLiteral("code_challenge"), QStringLiteral("tampered"));
            } },
        { "answer without an ID token",
            [this] {
                // This answer is valid JSON with an access token, so the missing ID token is the
                // sole reason to fail.
                server.setHandler(
                    QStringLiteral("POST"), QStringLiteral("/oauth/token"), [](const testserver::LoggedRequest&) {
                        return testserver::Reply::raw(
                            R"({"access_token":"a","token_type":"Bearer"})", "application/json");
                    });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset restarts the request count, so the expected single POST holds for each case.
        // The rewrite belongs to the browser, which the server's reset does not reach, and has to
        // be cleared separately.
        server.reset();
        browser->rewrite = nullptr;
        c.arrange();
        EXPECT_TRUE(loginThroughControl().empty());
        EXPECT_EQ(toastText(), wTr(Msg::loginSignInWithGoogleFailed));
        // Exactly one POST shows that the sign-in got as far as the exchange and did not repeat it
        // after the failure.
        EXPECT_EQ(server.count(QStringLiteral("/oauth/token"), QStringLiteral("POST")), 1);
    }
}

TEST_F(GoogleSignInTest, WithoutAnOAuthClientNoBrowserOpens)
{
    // Replaces the settings from SetUp. Both addresses stay, so the client ID is all that is
    // missing.
    useDeployment({ { "google_auth_url", (server.baseUrl() + QStringLiteral("/oauth/authorize")).toStdString() },
        { "google_token_url", (server.baseUrl() + QStringLiteral("/oauth/token")).toStdString() } });
    EXPECT_TRUE(loginThroughControl().empty());
    EXPECT_EQ(toastText(), wTr(Msg::loginSignInWithGoogleFailed));
    EXPECT_TRUE(browser->opened.isEmpty());

    // The second half restores the client ID and makes the browser refuse to open, which must end
    // in the same failure text.
    browser->opens = false;
    useDeployment({ { "google_client_id", "client-1" },
        { "google_auth_url", (server.baseUrl() + QStringLiteral("/oauth/authorize")).toStdString() },
        { "google_token_url", (server.baseUrl() + QStringLiteral("/oauth/token")).toStdString() } });
    EXPECT_TRUE(loginThroughControl().empty());
    EXPECT_EQ(toastText(), wTr(Msg::loginSignInWithGoogleFailed));
}

TEST_F(GoogleSignInTest, SignOutForgetsTheAccountAndNeverFails)
{
    // Signing out before this test has signed in must work too: await would pass on an exception
    // and fail the test.
    testsupport::await(GoogleSignIn::instance().signOut());
    testsupport::await(GoogleSignIn::instance().signIn());
    EXPECT_TRUE(GoogleSignIn::instance().currentUser().has_value());
    testsupport::await(GoogleSignIn::instance().signOut());
    EXPECT_FALSE(GoogleSignIn::instance().currentUser().has_value());
}

// A plain TEST is enough, since building and reading a token needs neither server nor window.
TEST(GoogleIdToken, ClaimsAreReadFromTheTokensPayload)
{
    const QString token = testserver::StandInOAuth::idToken({ { "sub", "42" }, { "email", "a@b.c" } });
    const FirebaseUser user = GoogleSignIn::userFromIdToken(token);
    EXPECT_EQ(user.uid, QStringLiteral("42"));
    EXPECT_EQ(user.email, QStringLiteral("a@b.c"));
    EXPECT_EQ(user.idToken, token);
    // In order: an empty token, one with two parts instead of three, a payload that is not
    // base64url, claims without "sub", and a payload that is an array instead of an object. The
    // fourth shows that an email alone does not make an account.
    for (const QString& bad : { QString(), QStringLiteral("a.b"), QStringLiteral("x.@@@.y"),
             testserver::StandInOAuth::idToken({ { "email", "a@b.c" } }),
             testserver::StandInOAuth::idToken(nlohmann::ordered_json::array()) })
        EXPECT_THROW(GoogleSignIn::userFromIdToken(bad), WException) << bad.toStdString();
}
