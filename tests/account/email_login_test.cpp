#include "account_fixture.h"

#include "account/login/email_login_sheet.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "support/snapshot.h"
#include "ui_kit/sheets/common_sheets.h"

#include "kit/net/w_http_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>

namespace {

using accounttest::AccountTest;
using testserver::StandInIdentity;

// The web host is the deployment's, read once per process: the tests compare what follows it.
QString pathAndQuery(const QString& url)
{
    // Both parts stay percent-encoded, so a "%2B" in the address is compared as "%2B" and not as a
    // plus. The "?" is added even when the query is empty.
    const QUrl parsed(url);
    return parsed.path(QUrl::FullyEncoded) + QStringLiteral("?") + parsed.query(QUrl::FullyEncoded);
}

class EmailLoginTest : public AccountTest {
protected:
    EmailLoginSheet* openSheet()
    {
        openRoot();
        loginPage()->handleEmailLogin();
        drain();
        // Null when no route is on top or its view is another type, so a sheet that failed to open
        // shows as a null pointer.
        return navigator->currentRoute() ? qobject_cast<EmailLoginSheet*>(navigator->currentRoute()->view()) : nullptr;
    }

    // Types both fields and submits; returns when the submit has ended.
    void submit(EmailLoginSheet* sheet, const QString& email, const QString& password)
    {
        sheet->emailField()->setText(email);
        sheet->passwordField()->setText(password);
        testsupport::await(sheet->handleSubmit());
    }

    // Submits an address that is not verified yet and waits for the question the app asks; the
    // submit goes on until it is answered. The alert is null when no question came.
    struct Asked {
        // Shared with the running submit; tests poll its done flag to learn that the submit has
        // ended.
        std::shared_ptr<testsupport::TaskOutcome<void>> submitted;
        WMacAlertView* alert = nullptr;
    };
    // Returns while handleSubmit is still suspended on the dialog. The caller has to click one of
    // the alert's buttons and then wait for submitted->done.
    Asked submitUnverified(EmailLoginSheet* sheet)
    {
        // The plus sign is deliberate: left raw in a query it would be read as a blank by form
        // decoding, so this address shows whether the links encode it.
        sheet->emailField()->setText(QStringLiteral("a+b@x.org"));
        sheet->passwordField()->setText(QStringLiteral("secret"));
        Asked asked { testsupport::watch(sheet->handleSubmit()) };
        // Looks up the top route afresh on each call, because the dialog appears some time after
        // the submit starts and the sheet is on top until then.
        const auto alertShown = [&] {
            return navigator->currentRoute() ? qobject_cast<WMacAlertView*>(navigator->currentRoute()->view()) : nullptr;
        };
        if (settle([&] { return alertShown() != nullptr; }))
            asked.alert = alertShown();
        return asked;
    }

    // Counts password sign-in requests alone, so a zero means the submit was refused before the
    // service was asked.
    int signInRequests() const
    {
        return server.count(StandInIdentity::kBasePath + QStringLiteral("/accounts:signInWithPassword"));
    }

    // Tests that compare the uid pass their own; the others leave it empty.
    void addAccount(const QString& email, const QString& password, bool verified, const QString& uid = {})
    {
        server.identity().addAccount(
            { .email = email, .password = password, .uid = uid, .verified = verified, .disabled = false });
    }
};

TEST_F(EmailLoginTest, EmptyOrMalformedInputNeverReachesTheService)
{
    EmailLoginSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    struct Case {
        const char* email;
        const char* password;
        const char* toast;
    };
    // One sheet takes the four rows in turn, so a refusal must also leave it ready for the next
    // submit. Fields of blanks count as empty: "   " fails as an address, and "  " as a password.
    for (const Case& c : { Case { "", "secret", "Please enter a valid email address." },
             Case { "   ", "secret", "Please enter a valid email address." },
             Case { "a@x.org", "  ", "The password is incorrect." },
             Case { "no-at-sign.org", "secret", "Please enter a valid email address." } }) {
        submit(sheet, QString::fromLatin1(c.email), QString::fromLatin1(c.password));
        EXPECT_EQ(overlayText(), c.toast) << c.email;
        // The fields keep what was typed.
        EXPECT_EQ(sheet->emailField()->text(), QString::fromLatin1(c.email));
    }
    // Checked once after the loop, which covers the four submits together.
    EXPECT_EQ(signInRequests(), 0);
}

TEST_F(EmailLoginTest, EachRefusalShowsItsToast)
{
    addAccount(QStringLiteral("a@x.org"), QStringLiteral("secret"), true);
    // The password given for this account below is the right one, so its refusal comes from the
    // disabled flag and gets the general message.
    server.identity().addAccount(
        { .email = "off@x.org", .password = "secret", .uid = {}, .verified = true, .disabled = true });
    EmailLoginSheet* sheet = openSheet();
    struct Case {
        const char* email;
        const char* password;
        const char* toast;
    };
    // The service does not tell an unknown address from a wrong password.
    for (const Case& c : { Case { "nobody@x.org", "secret", "The password is incorrect." },
             Case { "a@x.org", "wrong", "The password is incorrect." },
             Case { "off@x.org", "secret", "Something went wrong. Please try again later." } }) {
        submit(sheet, QString::fromLatin1(c.email), QString::fromLatin1(c.password));
        EXPECT_EQ(overlayText(), c.toast) << c.email;
    }
    // A password with blanks around it is sent trimmed.
    submit(sheet, QStringLiteral(" a@x.org "), QStringLiteral("  secret  "));
    // Takes the latest request to this path. Since submit has waited for its end, that is the
    // trimmed one and not a leftover of the loop.
    const nlohmann::ordered_json sent
        = server.last(StandInIdentity::kBasePath + QStringLiteral("/accounts:signInWithPassword")).json;
    EXPECT_EQ(sent["email"], "a@x.org");
    EXPECT_EQ(sent["password"], "secret");
    EXPECT_EQ(sent["returnSecureToken"], true);
}

// Calls the mapping directly, so codes can be checked without making the service produce them. The
// last row is a code the client side uses itself, and its type equals the code.
TEST_F(EmailLoginTest, ErrorCodesMapToTheirTypes)
{
    struct Case {
        const char* code;
        const char* type;
        const char* message;
    };
    for (const Case& c : { Case { "INVALID_EMAIL", "invalid-email", "Please enter a valid email address." },
             Case { "EMAIL_NOT_FOUND", "user-not-found", "No account was found for these details." },
             Case { "INVALID_PASSWORD", "wrong-password", "The password is incorrect." },
             Case { "INVALID_LOGIN_CREDENTIALS", "invalid-credential", "The sign-in details are not valid." },
             Case { "network-request-failed", "network-request-failed", "Network error. Please try again." } }) {
        const WException error = FirebaseUtils::exceptionFor(QString::fromLatin1(c.code));
        EXPECT_EQ(error.type, c.type) << c.code;
        EXPECT_EQ(error.message, c.message) << c.code;
    }
    // This code gets the general type instead of one of its own.
    EXPECT_EQ(FirebaseUtils::exceptionFor(QStringLiteral("USER_DISABLED")).type, "error");
}

TEST_F(EmailLoginTest, AnUnreachableServiceIsANetworkError)
{
    qputenv("OSTREL_DEPLOYMENT", QByteArray());
    writeDeployment(true);
    // A port nothing listens on.
    const QString path = deploymentDir.filePath(QStringLiteral("deployment.json"));
    // Replaces the file that writeDeployment has just made. Truncating matters: any tail of the
    // longer old text would leave broken JSON behind the new object.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"identity_base_url": "http://127.0.0.1:1/identity/v1"})");
    // Closing flushes the text to disk, which has to happen before the sheet is opened and
    // submits.
    file.close();
    EmailLoginSheet* sheet = openSheet();
    submit(sheet, QStringLiteral("a@x.org"), QStringLiteral("secret"));
    // The same text that the mapping gives for network-request-failed: a refused connection ends
    // as that error rather than as a wrong password.
    EXPECT_EQ(overlayText(), "Network error. Please try again.");
}

TEST_F(EmailLoginTest, WithoutAnIdentityServiceNothingIsSent)
{
    writeDeployment(false);
    EmailLoginSheet* sheet = openSheet();
    submit(sheet, QStringLiteral("a@x.org"), QStringLiteral("secret"));
    EXPECT_EQ(overlayText(), "Email sign-in is unavailable: no sign-in service is set up for this app.");
    // The toast alone would not show that the submit stopped early; the count does.
    EXPECT_EQ(signInRequests(), 0);
}

TEST_F(EmailLoginTest, AVerifiedAccountSignsInWithItsOwnIdAndToken)
{
    // Mixed case in both address and uid shows which values are passed on as stored and which are
    // changed.
    addAccount(QStringLiteral("Mixed@X.org"), QStringLiteral("secret"), true, QStringLiteral("UidABC"));
    EmailLoginSheet* sheet = openSheet();
    submit(sheet, QStringLiteral("mixed@x.org"), QStringLiteral("secret"));
    // The request body is read after this pref is set, so the sign-in has gone through by then.
    ASSERT_TRUE(settle([&] { return pref("llw") == QStringLiteral("email"); }));
    const nlohmann::ordered_json body = server.last(QStringLiteral("/rest/user"), QStringLiteral("POST")).json;
    // The login id is the uid in lower case behind "zub.", so UidABC gives zub.uidabc, while the
    // token below keeps the uid's own case.
    EXPECT_EQ(body["login_id"], "zub.uidabc");
    EXPECT_EQ(body["email"], "Mixed@X.org");
    EXPECT_EQ(body["id_token"], "stand-in-token.UidABC");
    EXPECT_EQ(body["provider"], "email");
    // The home page took over and the sheet is gone with everything above the root.
    EXPECT_EQ(RootPages::current()->objectName(), "TestHomeNewUser");
    EXPECT_TRUE(navigator->currentRoute()->isFirst());
}

namespace {

// The dialog's own fill, beside its title, in a snapshot of the window.
QColor emailAlertFill(const QImage& image, const QWidget* alert)
{
    // A point at half the dialog's width and 8 units below its top edge, moved into the window's
    // coordinates.
    const QPoint inside = alert->mapTo(alert->window(), QPoint(alert->width() / 2, 8));
    // Widget coordinates are logical while the image counts device pixels. At a ratio of 2 the
    // point (250, 58) is read at (500, 116).
    return image.pixelColor(inside * image.devicePixelRatio());
}

} // namespace

// Follows one address through the whole detour: refused sign-in, question, verify page, mailed
// link, and a second submit that succeeds.
TEST_F(EmailLoginTest, AnUnverifiedAddressOffersTheVerifyPageWithTheAddressEncoded)
{
    addAccount(QStringLiteral("a+b@x.org"), QStringLiteral("secret"), false);
    EmailLoginSheet* sheet = openSheet();
    const auto [submitted, alert] = submitUnverified(sheet);
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->buttons().at(1)->property("destructive").toBool());
    // The way on is the highlighted default, as in the app's other confirmations, and the body
    // says what to do rather than repeating the title.
    EXPECT_EQ(alert->buttons().at(1)->objectName(), QStringLiteral("default"));
    QStringList texts;
    // Gathers the texts from the labels themselves, so the check does not depend on which label is
    // the title.
    for (QLabel* label : alert->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_TRUE(texts.contains(wTr(Msg::messageEmailNotVerified))) << texts.join(" | ").toStdString();
    // The title itself is skipped; any other text that contains it would be a body repeating the
    // title. as_const keeps the loop from detaching the list.
    for (const QString& text : std::as_const(texts)) {
        if (text != wTr(Msg::messageEmailNotVerified)) {
            EXPECT_FALSE(text.contains(wTr(Msg::messageEmailNotVerified))) << text.toStdString();
        }
    }
    // Taken before the click below, which answers the question.
    const QImage light = testsupport::writeSnapshot(navigator, QStringLiteral("email_not_verified_light"));
    EXPECT_GT(emailAlertFill(light, alert).lightness(), 200);
    alert->buttons().at(1)->click();
    ASSERT_TRUE(settle([&] { return submitted->done; }));
    ASSERT_EQ(launcher->opened.size(), 1);
    const QString url = launcher->opened.first();
    EXPECT_EQ(pathAndQuery(url),
        "/login/email/register/verify?from=app&lang=en&platform=mac&device_code=DEV-Code7&region=DE"
        "&email=a%2Bb%40x.org");
    // Opening the verify page must not count as a sign-in.
    EXPECT_FALSE(pref("login_id").has_value());

    // The page sends the link again; the mailed link verifies the account; the next try signs in.
    const auto visit = [&](const QNetworkRequest& request, const QByteArray& form = {}) {
        std::unique_ptr<QNetworkReply> reply(
            form.isNull() ? WHttpClient::manager().get(request) : WHttpClient::manager().post(request, form));
        EXPECT_TRUE(settle([&] { return reply->isFinished(); }));
    };
    // Keeps the path and query of the opened address but sends them to the test server instead of
    // the deployment's host.
    QNetworkRequest resend { QUrl(server.baseUrl() + pathAndQuery(url)) };
    // Loading the page is not enough to verify the account; the check after it holds that apart
    // from the mailed link.
    visit(resend);
    EXPECT_FALSE(server.identity().account(QStringLiteral("a+b@x.org"))->verified);
    // The body posted next is form-encoded, and the server can tell that from this header.
    resend.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    visit(resend, QByteArray("email=a%2Bb%40x.org"));
    const std::optional<QString> link
        = server.identity().lastLink(QStringLiteral("a+b@x.org"), QStringLiteral("Verify"));
    ASSERT_TRUE(link);
    visit(QNetworkRequest(QUrl(server.baseUrl() + *link)));
    EXPECT_TRUE(server.identity().account(QStringLiteral("a+b@x.org"))->verified);
    // Nothing is typed again: the sheet still holds the address and password that submitUnverified
    // entered, and the account's new state makes the difference.
    testsupport::await(sheet->handleSubmit());
    ASSERT_TRUE(settle([&] { return pref("llw") == QStringLiteral("email"); }));
}


// The same question in the dark theme: the app's dialog, drawn in its dark colours.
TEST_F(EmailLoginTest, TheNotVerifiedQuestionInTheDarkTheme)
{
    // Made before the sheet, so the sheet and the dialog are built under the dark theme, and kept
    // as a local until the test ends.
    const WThemeModeSwitcher dark(WThemeMode::dark, std::make_shared<accounttest::NoThemeStore>());
    addAccount(QStringLiteral("a+b@x.org"), QStringLiteral("secret"), false);
    EmailLoginSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    const auto [submitted, alert] = submitUnverified(sheet);
    ASSERT_NE(alert, nullptr);
    const QImage image = testsupport::writeSnapshot(navigator, QStringLiteral("email_not_verified_dark"));
    // Lightness runs from 0 to 255. Below 90 here and above 200 in the light test leaves a wide
    // gap between the two fills.
    EXPECT_LT(emailAlertFill(image, alert).lightness(), 90);
    EXPECT_EQ(alert->buttons().at(1)->objectName(), QStringLiteral("default"));
    // The first button also ends the submit, which would otherwise still be waiting for its answer
    // when the test finishes.
    alert->buttons().at(0)->click();
    ASSERT_TRUE(settle([&] { return submitted->done; }));
}

TEST_F(EmailLoginTest, ALateAnswerAfterCancelIsDropped)
{
    addAccount(QStringLiteral("a@x.org"), QStringLiteral("secret"), true);
    server.script(QStringLiteral("POST"), StandInIdentity::kBasePath + QStringLiteral("/accounts:signInWithPassword"),
        testserver::Scripted::hold());
    EmailLoginSheet* sheet = openSheet();
    sheet->emailField()->setText(QStringLiteral("a@x.org"));
    sheet->passwordField()->setText(QStringLiteral("secret"));
    // Awaiting here would block, because the server holds the answer until releaseHeld.
    auto submitted = testsupport::watch(sheet->handleSubmit());
    // The cancel must hit a request already on its way, so the test waits until the server has it.
    ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
    // Moves the UI clock by 3500 ms without real waiting, before the overlay's cancel button is
    // looked up.
    WUiClock::instance().advance(3500);
    auto* loading = WLoadingOverlay::instance().panel()->findChild<WCustomLoading*>();
    ASSERT_NE(loading, nullptr);
    loading->cancelButton()->click();
    ASSERT_TRUE(settle([&] { return submitted->done; }));
    EXPECT_EQ(overlayText(), "Cancelled");
    // The late answer reaches the app: its reply finishes, and whatever it would start has run.
    int answers = 0;
    // Without this count the checks below could pass merely because the late answer had not
    // arrived yet.
    const QMetaObject::Connection counting = QObject::connect(
        &WHttpClient::manager(), &QNetworkAccessManager::finished, [&answers](QNetworkReply* reply) {
            if (reply->url().path().endsWith(QLatin1String("accounts:signInWithPassword")))
                ++answers;
        });
    server.releaseHeld();
    ASSERT_TRUE(settle([&] { return answers == 1; }));
    // The lambda refers to a local counter, so the connection must not outlast this test.
    QObject::disconnect(counting);
    drain();
    EXPECT_EQ(server.count(QStringLiteral("/rest/user"), QStringLiteral("POST")), 0);
    EXPECT_FALSE(pref("llw").has_value());
    EXPECT_EQ(loginPage(), RootPages::current());
}

TEST_F(EmailLoginTest, LinksOpenTheirFilledTemplates)
{
    // The first link is opened with the address field still empty, the second after it is filled,
    // so just the second address ends in an email item.
    EmailLoginSheet* sheet = openSheet();
    sheet->handleForgotPassword();
    sheet->emailField()->setText(QStringLiteral("a+b@x.org"));
    sheet->handleSignUp();
    // Waits for both launches, as the handlers may return before the browser is asked.
    ASSERT_TRUE(settle([&] { return launcher->opened.size() == 2; }));
    EXPECT_EQ(pathAndQuery(launcher->opened[0]), "/login/email/reset?from=app&lang=en&platform=mac");
    EXPECT_EQ(pathAndQuery(launcher->opened[1]),
        "/login/email/register?from=app&lang=en&platform=mac&device_code=DEV-Code7&region=DE&email=a%2Bb%40x.org");
}

TEST(EmailLoginUrl, TemplateCases)
{
    // The blank in the device code shows the encoding ("D 1" becomes D%201), and the empty region
    // shows that its item stays with no value.
    const EmailLoginSheet::UrlValues values { .lang = "zh", .platform = "mac", .deviceCode = "D 1", .region = "" };
    struct Case {
        const char* urlTemplate;
        const char* email;
        const char* expected;
    };
    // The address is trimmed and encoded, then put in place of {email}, or appended as "&email="
    // when the template has no such place. With an empty address nothing is appended, and with
    // blanks alone {email} stays as it is. A placeholder used twice is filled twice.
    for (const Case& c : {
             Case { "/a?lang={lang}&p={platform}&d={device_code}&r={region}", "", "/a?lang=zh&p=mac&d=D%201&r=" },
             Case { "/a?lang={lang}", "a+b@x.org", "/a?lang=zh&email=a%2Bb%40x.org" },
             Case { "/a", "a@x.org", "/a&email=a%40x.org" },
             Case { "/a?to={email}&l={lang}", "  a@x.org ", "/a?to=a%40x.org&l=zh" },
             Case { "/a?to={email}", "   ", "/a?to={email}" },
             Case { "/a?x={lang}&y={lang}", "", "/a?x=zh&y=zh" },
         })
        EXPECT_EQ(EmailLoginSheet::fillUrl(QString::fromLatin1(c.urlTemplate), values, QString::fromLatin1(c.email)),
            QString::fromLatin1(c.expected))
            << c.urlTemplate;
}

} // namespace
