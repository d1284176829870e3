#include "bind_fixture.h"

#include "platform/w_mail_composer.h"

#include <QTest>

namespace {

using accounttest::BindAccountTest;
using accounttest::RunningRecording;
using Json = nlohmann::ordered_json;

// Keeps the mails it is given, so a test can read them without a mail program being opened.
class MailTaker : public WMailComposer {
public:
    QList<WMail> mails;
    QCoro::Task<void> compose(WMail mail) override
    {
        mails.append(mail);
        co_return;
    }
};

// The pointer is compared and not followed, so a page that was already closed gives false. No open
// sub page gives false as well.
bool pageOpen(const BindAccountPage* page)
{
    const auto* top = MacDesktopSubPageController::instance().current();
    return top && top->view == page;
}

TEST_F(BindAccountTest, GoogleRowBindsTheGuestToTheAccountItsTokenProves)
{
    openBindingPage();
    // Set before the click, because the token is made from it. The new login id is expected to be
    // "zub." followed by this value, so g-77 gives zub.g-77.
    server.oauth().googleSub = QStringLiteral("g-77");
    server.oauth().googleEmail = QStringLiteral("ann@example.com");
    // Row 1 is Google and row 0 is Apple.
    tapRowEnd(1);
    ASSERT_TRUE(settle([&] { return successes == 1; }));
    EXPECT_EQ(bindings(), 1);
    const Json body = lastBinding();
    EXPECT_EQ(body["new_login_id"], "zub.g-77");
    EXPECT_EQ(body["email"], "ann@example.com");
    EXPECT_EQ(body["provider"], "google");
    EXPECT_EQ(body["check"], true);
    EXPECT_EQ(body["platform"], "mac");
    EXPECT_EQ(body["device_code"], "DEV-Code7");
    EXPECT_EQ(body["login_id"], kGuest);
    // The Google ID token, whose account id the server compares with the new login id.
    const auto claims = testserver::StandInOAuth::idTokenClaims(QString::fromStdString(body["id_token"]));
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["sub"], "g-77");
    // contains() has to come first: reading a missing key of a const object is undefined in this
    // JSON library.
    for (const char* key :
        { "new_login_id", "email", "device_code", "provider", "region", "lang", "check", "id_token" })
        EXPECT_TRUE(body.contains(key) && !body[key].is_null()) << key;

    // The bound user is the current and stored one; the guest's id stays with it.
    ASSERT_TRUE(users->user());
    EXPECT_EQ(users->user()->loginId, "zub.g-77");
    // The same server id under the new login id, and nothing left under the old one, shows that
    // the account was renamed and not copied.
    EXPECT_EQ(server.user(QStringLiteral("zub.g-77")).value()["id"], guest["id"]);
    EXPECT_FALSE(server.user(QString::fromLatin1(kGuest)));
    // The stored id may be written after success is reported, so it is waited for.
    ASSERT_TRUE(settle([&] { return pref("login_id") == QStringLiteral("zub.g-77"); }));
    EXPECT_EQ(pref("llw"), QStringLiteral("google"));
}

TEST_F(BindAccountTest, AnAccountBoundElsewhereIsRefusedWithTheAlreadyExistsDialog)
{
    // The login id that g-77 leads to is already taken before the guest tries to bind.
    server.addUser({ { "login_id", "zub.g-77" } });
    openBindingPage();
    server.oauth().googleSub = QStringLiteral("g-77");
    tapRowEnd(1);
    ASSERT_TRUE(settle([&] { return alertTitle() == wTr(Msg::pageSettingsAccountAlreadyExists); }));
    // The refusal is the server's answer, so one request has gone out.
    EXPECT_EQ(bindings(), 1);
    closeAlert();
    // Lets whatever follows the closing of the dialog run, so that the checks below would catch a
    // late success or a closed page.
    drain();
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(pageOpen(page));
    EXPECT_EQ(users->user()->loginId, kGuest);
    EXPECT_EQ(pref("login_id"), QString::fromLatin1(kGuest));
    EXPECT_EQ(pref("llw"), std::nullopt);
}

TEST_F(BindAccountTest, WhileRecordingTheStillRecordingDialogShowsAndNothingIsSent)
{
    // In force before the page opens and the row is clicked, so the recording is already running
    // when the sign-in would start.
    Services::set<RecordingServices>(std::make_shared<RunningRecording>());
    openBindingPage();
    tapRowEnd(1);
    ASSERT_TRUE(settle([&] { return alertTitle() == wTr(Msg::pageSettingsStillRecording); }));
    closeAlert();
    drain();
    EXPECT_EQ(bindings(), 0);
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(pageOpen(page));
    EXPECT_EQ(users->user()->loginId, kGuest);
}

// Giving up in either outside page sends nothing; the page stays as it was.
TEST_F(BindAccountTest, CancellingEitherSignInSendsNoBinding)
{
    openBindingPage();
    server.oauth().denyAuthorization = true;
    tapRowEnd(1);
    ASSERT_TRUE(settle([&] { return overlayText() == QStringLiteral("Cancelled"); }));
    server.oauth().appleOutcome = testserver::StandInOAuth::AppleOutcome::cancelled;
    // The Apple cancellation gives no text to wait for here, so the browser's count is noted
    // before the click and a rise marks the end.
    const int finished = browser->finished;
    tapRowEnd(0);
    ASSERT_TRUE(settle([&] { return browser->finished > finished; }));
    drain();
    EXPECT_EQ(bindings(), 0);
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(pageOpen(page));
    EXPECT_EQ(users->user()->loginId, kGuest);
}

// An Apple identity has no account id: the token alone binds it (the account it names, whatever
// attempt made it), and the login id stays.
TEST_F(BindAccountTest, AppleRowBindsByTheTokenWithoutANewLoginId)
{
    openBindingPage();
    QTest::mouseClick(page->appleLogin(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return successes == 1; }));
    // A click on the row's title starts one sign-in, not one for the title and one for the row.
    EXPECT_EQ(browser->opened.size(), 1);
    const Json body = lastBinding();
    EXPECT_FALSE(body.contains("new_login_id"));
    EXPECT_EQ(server.oauth().appleSubject(QString::fromStdString(body["id_token"].get<std::string>())),
        QStringLiteral("apple-id-token"));
    EXPECT_EQ(body["provider"], "apple");
    EXPECT_EQ(body["email"], "ada@example.com");
    EXPECT_EQ(users->user()->loginId, kGuest);
    // The server's record now names Apple as its channel, while its login id is still the guest's.
    EXPECT_EQ(server.user(QString::fromLatin1(kGuest)).value()["channel"], "apple");
    EXPECT_EQ(pref("llw"), QStringLiteral("apple"));

    // The same Apple identity cannot be bound to a second account.
    server.addUser({ { "login_id", "zub.second" } });
    // Switching the stored login id makes the next binding come from the second account, with the
    // Apple identity unchanged.
    testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("zub.second")));
    tapRowEnd(0);
    ASSERT_TRUE(settle([&] { return alertTitle() == wTr(Msg::pageSettingsAccountAlreadyExists); }));
    closeAlert();
    // Still the one success from the first binding.
    EXPECT_EQ(successes, 1);
}

TEST_F(BindAccountTest, AFailedBindingToastsTheServersMessage)
{
    openBindingPage();
    // The Google sign-in itself goes through, and the failure comes from the binding request
    // alone.
    server.script(
        QStringLiteral("/rest/migration"), testserver::Scripted::apiError(7, QStringLiteral("Binding is off")));
    tapRowEnd(1);
    ASSERT_TRUE(settle([&] { return overlayText() == QStringLiteral("Binding is off"); }));
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(users->user()->loginId, kGuest);
}

TEST_F(BindAccountTest, TheLinkSentenceEndsWithAFullStopInEnglishOnly)
{
    EXPECT_TRUE(BindAccountPage::descriptionHtml(QStringLiteral("#000")).endsWith(QStringLiteral("</a>.")));
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("de"), QStringLiteral("DE"))));
    EXPECT_TRUE(BindAccountPage::descriptionHtml(QStringLiteral("#000")).endsWith(QStringLiteral("</a>")));
    // The locale is shared by the whole process, so it is put back for the rest of this test and
    // for those that follow.
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));

    // The link writes to support with the page's subject.
    auto composer = std::make_shared<MailTaker>();
    WPlatformServices::setMailComposer(composer);
    openBindingPage();
    // The signal is emitted directly, which avoids having to find the link's position inside the
    // rich text.
    emit page->description()->linkActivated(QStringLiteral("mail"));
    ASSERT_TRUE(settle([&] { return !composer->mails.isEmpty(); }));
    EXPECT_EQ(composer->mails.last().subject, wTr(Msg::pageSettingsBindYourAccountEmailSubject));
}

} // namespace
