// Apple sign-in through the product's web page: the callback link's query, and the whole road
// through the browser, the link stream and the control's overlay and toasts.
#include "idp_fixture.h"

#include "account/login/macos_apple_web_login.h"
#include "kit/kit_message_keys.h"
#include "kit/links/w_app_links.h"
#include "kit/links/w_web_auth_session.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_platform_failure.h"
#include "support/task_outcome.h"
#include "support/web_host_in_force.h"

#include <QUrlQuery>

using accounttest::SignInFixture;
using nlohmann::ordered_json;

namespace {

// The URL alphabet has "-" and "_" in place of "+" and "/", so the text can stand in a query
// without a "+" being read as a space. The padded form exists to show that trailing "=" signs are
// accepted too.
QString base64Url(const QByteArray& bytes, bool padded = false)
{
    return QString::fromLatin1(bytes.toBase64(
        QByteArray::Base64UrlEncoding | (padded ? QByteArray::KeepTrailingEquals : QByteArray::OmitTrailingEquals)));
}

QString payload(const ordered_json& json)
{
    return base64Url(QByteArray::fromStdString(json.dump()));
}

// The query is passed as already encoded, so the escapes and plus signs in the cases reach the
// parser as written.
QUrl callback(const QString& query)
{
    return QUrl(QStringLiteral("pvnapp://cb?") + query);
}

// One of the three is set, depending on how the parser ended: an identity, a platform failure's
// code, or the message of a plain error.
struct Parsed {
    std::optional<WAuthData> data;
    std::optional<QString> platformCode;
    std::optional<QString> message;
};

// Calls the parser directly, without browser or control, and turns its exceptions into values a
// table can be compared with. It also checks in passing that a plain error has the type "error".
Parsed parse(const QUrl& url)
{
    try {
        return { MacosAppleWebLoginState::_parseCallbackUrl(url), {}, {} };
    } catch (const WPlatformFailure& failure) {
        return { {}, failure.code, {} };
    } catch (const WException& error) {
        EXPECT_EQ(error.type, QStringLiteral("error"));
        return { {}, {}, error.message };
    }
}

} // namespace

TEST(AppleCallback, FailuresOfTheCallbackLink)
{
    const QString unknown = wTr(Msg::messageUnknownError);
    // Four base64 characters make three bytes. The fifth character here carries six bits, which is
    // less than a byte, so the text cannot be a complete encoding.
    const QString threeLeft = payload({ { "id_token", "t" } }).left(5); // 5 % 4 == 1: unreadable
    // A cancellation is expected as a platform code without a message, every other failure as a
    // message without a code.
    struct Case {
        QString query;
        std::optional<QString> platformCode;
        std::optional<QString> message;
    };
    // Three rules show in the table. A cancellation wins even when a usable payload comes with it.
    // A blank or absent failure message becomes the unknown-error text. Data that cannot be read
    // as a JSON object also gives that text, while a readable object without a usable id_token
    // gives commonFailed.
    const std::vector<Case> cases {
        { QStringLiteral("error=cancelled"), QStringLiteral("CANCELED"), {} },
        { QStringLiteral("error=cancelled&data=") + payload({ { "id_token", "t" } }), QStringLiteral("CANCELED"), {} },
        { QStringLiteral("error=failed&message=No%20account%20here"), {}, QStringLiteral("No account here") },
        { QStringLiteral("error=failed&message=Try+later"), {}, QStringLiteral("Try later") },
        { QStringLiteral("error=failed&message=%20%20"), {}, unknown },
        { QStringLiteral("error=failed"), {}, unknown },
        { QStringLiteral(""), {}, unknown },
        { QStringLiteral("data="), {}, unknown },
        { QStringLiteral("data=@@@@"), {}, unknown },
        { QStringLiteral("data=") + threeLeft, {}, unknown },
        { QStringLiteral("data=") + payload(ordered_json::array({ 1, 2 })), {}, unknown },
        { QStringLiteral("data=") + payload("text"), {}, unknown },
        { QStringLiteral("data=") + base64Url("{\"id_token\":\"\xff\xfe\"}"), {}, unknown },
        { QStringLiteral("data=") + base64Url("{not json"), {}, unknown },
        { QStringLiteral("data=") + payload({ { "user", { { "email", "a@b.c" } } } }), {}, wTr(Msg::commonFailed) },
        { QStringLiteral("data=") + payload({ { "id_token", "" } }), {}, wTr(Msg::commonFailed) },
        { QStringLiteral("data=") + payload({ { "id_token", nullptr } }), {}, wTr(Msg::commonFailed) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const Parsed parsed = parse(callback(c.query));
        EXPECT_FALSE(parsed.data.has_value());
        // Both fields are compared, the empty one too, so a cancellation that also brought a
        // message would fail here.
        EXPECT_EQ(parsed.platformCode, c.platformCode);
        EXPECT_EQ(parsed.message, c.message);
    }
}

TEST(AppleCallback, TheIdentityInThePayload)
{
    // name labels the case in the trace, and name_ is the person's name expected from the parser.
    struct Case {
        const char* name;
        ordered_json json;
        std::optional<QString> idToken;
        std::optional<QString> name_;
        std::optional<QString> email;
    };
    // Numbers are taken as text for the token and the email, so 123 becomes "123" and 5 becomes
    // "5", but a numeric name is left out. Name parts are joined by one space, a missing part
    // leaves no stray space, and a name of blanks counts as none. A user that is not an object
    // costs the name and email, not the sign-in.
    const std::vector<Case> cases {
        { "token only", { { "id_token", "tok" } }, QStringLiteral("tok"), {}, {} },
        { "token as a number", { { "id_token", 123 } }, QStringLiteral("123"), {}, {} },
        { "name as text", { { "id_token", "t" }, { "user", { { "name", "Ada L" }, { "email", "a@b.c" } } } },
            QStringLiteral("t"), QStringLiteral("Ada L"), QStringLiteral("a@b.c") },
        { "snake-case parts",
            { { "id_token", "t" },
                { "user", { { "name", { { "first_name", "Ada" }, { "last_name", "Lovelace" } } } } } },
            QStringLiteral("t"), QStringLiteral("Ada Lovelace"), {} },
        { "camel-case parts",
            { { "id_token", "t" }, { "user", { { "name", { { "firstName", "Ada" }, { "lastName", "Lovelace" } } } } } },
            QStringLiteral("t"), QStringLiteral("Ada Lovelace"), {} },
        { "first name only", { { "id_token", "t" }, { "user", { { "name", { { "firstName", "Ada" } } } } } },
            QStringLiteral("t"), QStringLiteral("Ada"), {} },
        { "last name only", { { "id_token", "t" }, { "user", { { "name", { { "last_name", "Lovelace" } } } } } },
            QStringLiteral("t"), QStringLiteral("Lovelace"), {} },
        { "blank name", { { "id_token", "t" }, { "user", { { "name", "   " } } } }, QStringLiteral("t"), {}, {} },
        { "name of another kind", { { "id_token", "t" }, { "user", { { "name", 7 }, { "email", 5 } } } },
            QStringLiteral("t"), {}, QStringLiteral("5") },
        { "user not an object", { { "id_token", "t" }, { "user", "Ada" } }, QStringLiteral("t"), {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any "error" other than the two known ones is ignored; padding is optional.
        for (const QString& data : { payload(c.json), base64Url(QByteArray::fromStdString(c.json.dump()), true) }) {
            const Parsed parsed = parse(callback(QStringLiteral("error=other&data=") + data));
            // Stops before data is read from an empty optional, and prints the error text that
            // came in its place.
            ASSERT_TRUE(parsed.data.has_value()) << parsed.message.value_or(QString()).toStdString();
            EXPECT_EQ(parsed.data->idToken, c.idToken);
            EXPECT_EQ(parsed.data->name, c.name_);
            EXPECT_EQ(parsed.data->email, c.email);
            // The payload gives no account id, so uid stays unset whatever else was found.
            EXPECT_FALSE(parsed.data->uid.has_value());
        }
    }
}

// Both spellings count in either case, but the whole code has to match: "CANCEL" is not a
// cancellation.
TEST(AppleCallback, CancellationCodesInAnyCase)
{
    for (const char* code : { "CANCELED", "canceled", "Cancelled", "CANCELLED" })
        EXPECT_TRUE(MacosAppleWebLoginState::_isCancelled(WPlatformFailure(QString::fromLatin1(code)))) << code;
    for (const char* code : { "error", "launch_failed", "CANCEL", "" })
        EXPECT_FALSE(MacosAppleWebLoginState::_isCancelled(WPlatformFailure(QString::fromLatin1(code)))) << code;
}

namespace {

class AppleWebLoginTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        // Comes after the base SetUp, because the address is taken from the fixture's server.
        m_webHost = std::make_unique<testsupport::WebHostInForce>(server.baseUrl());
    }
    void TearDown() override
    {
        // The session is shared by the whole process, so a wait left over from a failed test is
        // ended first, while the web host and the fixture it works with still exist.
        WWebAuthSession::cancel();
        m_webHost.reset();
        SignInFixture::TearDown();
    }

    // Starts the control's sign-in; its page opens and waits for the test to answer it.
    std::shared_ptr<testsupport::TaskOutcome<void>> startWaiting(MacosAppleWebLogin& login)
    {
        // The browser notes the page it was asked to open but does not go through it. The test
        // later does that itself with browse(), or leaves the page unanswered.
        browser->follow = false;
        // The task is watched rather than awaited, since it cannot finish before the test answers
        // the page.
        auto outcome = testsupport::watch(login.state().handleLogin());
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The callers
        // read opened.front() next, which needs the page to be there.
        EXPECT_TRUE(
            testsupport::waitUntil([this] { return WWebAuthSession::isWaiting() && browser->opened.size() == 1; }));
        return outcome;
    }

    // Runs one complete sign-in. An empty result means that the control did not call back, which
    // is how the failure tests recognise a refused or abandoned attempt.
    std::vector<WAuthData> loginThroughControl()
    {
        // Declared before the control, whose callback holds a reference to it, so it is destroyed
        // after the control.
        std::vector<WAuthData> received;
        MacosAppleWebLogin login([&received](const WAuthData& data) { received.push_back(data); }, new QWidget);
        testsupport::await(login.state().handleLogin());
        return received;
    }

private:
    std::unique_ptr<testsupport::WebHostInForce> m_webHost;
};

} // namespace

TEST_F(AppleWebLoginTest, TheWebPagesCallbackSignsIn)
{
    const std::vector<WAuthData> received = loginThroughControl();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(received[0].email, QStringLiteral("ada@example.com"));
    EXPECT_FALSE(WLoadingUtils::isShowing());
    // The default page is the product site's, opened in the system browser, with this attempt's
    // random state and nonce; the page bound the nonce into the token.
    ASSERT_EQ(browser->opened.size(), 1);
    const QUrl opened = browser->opened.front();
    // The query is cut off for this comparison, because its state and nonce differ from attempt to
    // attempt.
    EXPECT_EQ(opened.adjusted(QUrl::RemoveQuery), QUrl(server.baseUrl() + QStringLiteral("/login/macos")));
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("method")), QStringLiteral("apple"));
    // The values are random, so only a minimum length can be checked, and below that the two are
    // not the same value used twice.
    EXPECT_GE(query.queryItemValue(QStringLiteral("state")).size(), 40);
    EXPECT_GE(query.queryItemValue(QStringLiteral("nonce")).size(), 40);
    EXPECT_NE(query.queryItemValue(QStringLiteral("state")), query.queryItemValue(QStringLiteral("nonce")));
    // A missing token turns into an empty string here, and the ASSERT below then ends the test
    // before the claims are read.
    const std::optional<ordered_json> claims
        = testserver::StandInOAuth::idTokenClaims(received[0].idToken.value_or(QString()));
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["sub"], "apple-id-token");
    // The nonce travelled from the opened address through the page into the token, which ties the
    // token to this attempt.
    EXPECT_EQ((*claims)["nonce"], query.queryItemValue(QStringLiteral("nonce")).toStdString());
    EXPECT_EQ(browser->modes.front(), WLaunchMode::externalApplication);
    EXPECT_FALSE(WWebAuthSession::isWaiting());

    // The next attempt has a state and nonce of its own.
    ASSERT_EQ(loginThroughControl().size(), 1u);
    // The browser's list keeps growing over the test, so the second attempt's page is at index 1.
    const QUrlQuery next(browser->opened.at(1));
    EXPECT_NE(next.queryItemValue(QStringLiteral("state")), query.queryItemValue(QStringLiteral("state")));
    EXPECT_NE(next.queryItemValue(QStringLiteral("nonce")), query.queryItemValue(QStringLiteral("nonce")));
}

// While the sign-in waits, anyone can hand the app a "pvnapp:" link (a web page, another program):
// a link without this attempt's state neither signs in nor ends the wait, whatever it carries.
TEST_F(AppleWebLoginTest, AForgedReturnIsIgnoredAndThePagesOwnStillSignsIn)
{
    std::vector<WAuthData> received;
    MacosAppleWebLogin login([&received](const WAuthData& data) { received.push_back(data); }, new QWidget);
    auto outcome = startWaiting(login);
    // Taken from the address the browser was given, which is where the page learns it too.
    const QString state = QUrlQuery(browser->opened.front()).queryItemValue(QStringLiteral("state"));
    const QString forged = QStringLiteral("data=")
        + payload({ { "id_token", "attacker-token" }, { "user", { { "email", "mallory@example.com" } } } });
    // After no state and a wrong one come the near misses. A state one character short would pass
    // a prefix comparison, and an empty state followed by the real one would pass a reader that
    // takes the last of two values. The failure and cancel links show that a stranger can neither
    // put text on the screen nor end the wait.
    for (const QString& query : { forged, forged + QStringLiteral("&state=guess"),
             forged + QStringLiteral("&state=") + state.left(state.size() - 1),
             forged + QStringLiteral("&state=&state=") + state,
             QStringLiteral("error=failed&message=Visit%20evil.example"), QStringLiteral("error=cancelled") }) {
        SCOPED_TRACE(query.toStdString());
        WAppLinks::instance().deliver(callback(query));
        // Gives anything the link may have queued a turn to run before the checks that nothing
        // changed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome->done);
        EXPECT_TRUE(WWebAuthSession::isWaiting());
        EXPECT_NE(browserWait(), nullptr);
        EXPECT_EQ(toastText(), std::nullopt);
    }
    // The real page is gone through after the six forged links, which shows that none of them used
    // up the attempt or its state.
    testsupport::await(browser->browse(browser->opened.front()));
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome->done; }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].email, QStringLiteral("ada@example.com"));
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

// A return with the attempt's state whose token was made for another nonce is refused.
TEST_F(AppleWebLoginTest, ATokenMadeForAnotherNonceIsRefused)
{
    // Changes the nonce in the address on its way to the page and leaves the state alone, so the
    // return is matched to the attempt and is then refused for its token.
    browser->rewrite = FakeBrowser::replacingQueryItem(QStringLiteral("nonce"), QStringLiteral("another-attempt"));
    EXPECT_TRUE(loginThroughControl().empty());
    EXPECT_EQ(toastText(), wTr(Msg::messageUnknownError));
    EXPECT_FALSE(WWebAuthSession::isWaiting());
}

TEST_F(AppleWebLoginTest, WhatTheUserSeesWhenThePageEndsOtherwise)
{
    using Outcome = testserver::StandInOAuth::AppleOutcome;
    struct Case {
        const char* name;
        Outcome outcome;
        QString message;
        ordered_json payload;
        std::optional<QString> toast;
    };
    // Giving up is silent. The ampersand in the failure message would cut the text short if it
    // were not escaped in the callback's query. In the last case the page itself succeeds, and the
    // sign-in fails on the payload without a token.
    const std::vector<Case> cases {
        { "gave up", Outcome::cancelled, {}, {}, std::nullopt },
        { "failed with a message", Outcome::failed, QStringLiteral("Apple said no & more"), {},
            QStringLiteral("Apple said no & more") },
        { "failed without a message", Outcome::failed, {}, {}, wTr(Msg::messageUnknownError) },
        { "no identity token", Outcome::success, {}, { { "user", { { "name", "Ada" } } } }, wTr(Msg::commonFailed) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the overlay left by the previous case, so that toastText() speaks for this one.
        WLoadingUtils::dismiss();
        server.oauth().appleOutcome = c.outcome;
        server.oauth().appleFailureMessage = c.message;
        server.oauth().applePayload = c.payload;
        EXPECT_TRUE(loginThroughControl().empty());
        EXPECT_EQ(toastText(), c.toast);
        // The wait for the browser is gone from the screen however the page ended.
        EXPECT_EQ(browserWait(), nullptr);
    }
}

TEST_F(AppleWebLoginTest, CancellingTheWaitEndsSilentlyAndTheLateLinkIsDropped)
{
    std::vector<WAuthData> received;
    MacosAppleWebLogin login([&received](const WAuthData& data) { received.push_back(data); }, new QWidget);
    auto outcome = startWaiting(login);
    ASSERT_NE(browserWait(), nullptr);

    cancelWait();
    // Cancelling completes the task without any answer from the page.
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome->done; }));
    EXPECT_FALSE(WLoadingUtils::isShowing());
    EXPECT_EQ(toastText(), std::nullopt);
    // The page answers after all: nobody waits for it any more.
    testsupport::await(browser->browse(browser->opened.front()));
    // The late link carries the right state, but its attempt is over, so the callback is not
    // called.
    EXPECT_TRUE(received.empty());
}

// Escape or back while the browser is out: the wait leaves with the page, the session ends.
TEST_F(AppleWebLoginTest, LeavingThePageEndsTheWaitAndTheSession)
{
    browser->follow = false;
    std::vector<WAuthData> received;
    // On the heap, because deleting it in the middle of the sign-in is what the test is about.
    auto* page = new QWidget;
    auto* login
        = new MacosAppleWebLogin([&received](const WAuthData& data) { received.push_back(data); }, new QWidget, page);
    // The task is held by the outcome and not by the control, so its end can still be observed
    // after the page is gone.
    auto outcome = testsupport::watch(login->state().handleLogin());
    ASSERT_TRUE(testsupport::waitUntil([this] { return WWebAuthSession::isWaiting() && browser->opened.size() == 1; }));
    ASSERT_NE(browserWait(), nullptr);

    // From here on login must not be touched. Its sign-in was still waiting for the browser at
    // this moment.
    delete page;
    EXPECT_FALSE(WLoadingUtils::isShowing());
    ASSERT_TRUE(testsupport::waitUntil([&outcome] { return outcome->done; }));
    // The task ends normally, without an exception, although the page it was started from no
    // longer exists.
    EXPECT_FALSE(outcome->failure);
    EXPECT_FALSE(WWebAuthSession::isWaiting());
    EXPECT_EQ(toastText(), std::nullopt);
    EXPECT_TRUE(received.empty());
}

TEST_F(AppleWebLoginTest, NoBrowserIsAFailureWithTheUnknownErrorText)
{
    // Stands for a system that cannot open the address. The session has to end at once here, since
    // no callback will ever come.
    browser->opens = false;
    EXPECT_TRUE(loginThroughControl().empty());
    EXPECT_EQ(toastText(), wTr(Msg::messageUnknownError));
    EXPECT_FALSE(WWebAuthSession::isWaiting());
}

// The callback comes back the way the desktop delivers it: over the running instance's socket.
TEST_F(AppleWebLoginTest, OnlyALinkArrivingWhileASignInWaitsCompletesIt)
{
    // A folder of its own keeps the listening end apart from other tests and from a running app.
    QTemporaryDir dataFolder;
    ASSERT_TRUE(WAppLinks::instance().listen(dataFolder.path()));
    // The browser now sends the callback through this folder, as a second process would, instead
    // of handing it over inside the test.
    browser->forwardToFolder = dataFolder.path();

    // A link with no sign-in waiting goes nowhere, and is not kept for the next one.
    std::vector<QUrl> seen;
    // Records each link that arrives, whether a sign-in wants it or not, so the test can tell a
    // link that arrived from one that was used.
    QObject::connect(
        &WAppLinks::instance(), &WAppLinks::linkReceived, root, [&seen](const QUrl& link) { seen.push_back(link); });
    const QUrl early = callback(QStringLiteral("data=") + payload({ { "id_token", "early" } }));
    // True means that the listening side took the link. That it arrives is not enough to sign
    // anyone in.
    EXPECT_TRUE(testsupport::await(WAppLinks::forward(early, dataFolder.path())));
    ASSERT_EQ(seen.size(), 1u);

    const std::vector<WAuthData> received = loginThroughControl();
    ASSERT_EQ(received.size(), 1u);
    // The subject is that of the page's own token, so the "early" link did not complete this
    // attempt.
    EXPECT_EQ(server.oauth().appleSubject(received[0].idToken.value_or(QString())), QStringLiteral("apple-id-token"));
    // The sign-in can finish before the browser's side of the exchange does, so forwarded is read
    // only after that side is done.
    ASSERT_TRUE(testsupport::waitUntil([this] { return browser->finished == 1; }));
    EXPECT_TRUE(browser->forwarded);
    // The early link and the one real callback: the callback was delivered once.
    EXPECT_EQ(seen.size(), 2u);
    // The listener belongs to the whole process, so it is stopped before the temporary folder is
    // removed at the end of the scope.
    WAppLinks::instance().stopListening();
}
