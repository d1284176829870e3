// The stand-in's e-mail accounts: hashed passwords, sign-in errors that tell nothing about which
// addresses have accounts, and sign-up, verification and reset that prove the address through the
// stand-in's mailbox. Also the share ids of its public pages, which must be right in every digit.
#include "server_test_client.h"
#include "stand_in_server.h"
#include "stand_in_share_ids.h"

#include "kit/crypto/w_crypto_utils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace testserver;
using servertest::call;
using servertest::HttpResult;
using servertest::jsonBody;

namespace {

// The store's table of accounts. Tests read it to see what is really kept, and one test writes an
// old-style record into it.
const QString kIdentityAccounts = QStringLiteral("_identity_account");

class ServerIdentityTest : public ::testing::Test {
protected:
    // Sets the rounds before any account exists, so that hashes made in these tests begin with
    // "pbkdf2-sha256$1000$". If the server does not start, the fatal assertion keeps the test body
    // from running.
    void SetUp() override
    {
        // The tests' accounts need no slow hashes; the rounds a hash was made with travel with it.
        server.identity().passwordRounds = 1000;
        ASSERT_TRUE(server.start());
    }

    HttpResult form(const QString& path, const QList<QPair<QString, QString>>& fields)
    {
        QUrlQuery body;
        // The value is encoded by hand because QUrlQuery leaves a plus sign as it is and a form
        // decoder reads it as a space. "ann+notes" has to travel as "ann%2Bnotes".
        for (const auto& [key, value] : fields)
            body.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        return call("POST", QUrl(server.baseUrl() + path), body.toString(QUrl::FullyEncoded).toUtf8(),
            { { "Content-Type", "application/x-www-form-urlencoded" } });
    }
    // The argument is appended to the base address, so mailed links, which the tests pass in
    // directly, have to begin at the path.
    HttpResult get(const QString& pathAndQuery) { return call("GET", QUrl(server.baseUrl() + pathAndQuery)); }
    HttpResult signUp(const QString& email, const QString& password)
    {
        return form(QStringLiteral("/login/email/register"), { { "email", email }, { "password", password } });
    }
    HttpResult signIn(const QString& email, const QString& password)
    {
        return call("POST", QUrl(server.identityBaseUrl() + QStringLiteral("/accounts:signInWithPassword")),
            jsonBody({ { "email", email.toStdString() }, { "password", password.toStdString() },
                { "returnSecureToken", true } }));
    }
    // Folds the outcome into one string that a test can compare: "signed in" for status 200,
    // otherwise the server's error message, or an empty string when the error has none.
    QString signInError(const QString& email, const QString& password)
    {
        const HttpResult result = signIn(email, password);
        return result.status == 200 ? QStringLiteral("signed in")
                                    : QString::fromStdString(result.json["error"].value("message", std::string()));
    }
    // The link of the last mail of that subject to `email`, as the mailbox page shows it.
    QString mailedLink(const QString& email, const QString& subject)
    {
        const std::optional<QString> link = server.identity().lastLink(email, subject);
        if (!link)
            return {};
        // The page is HTML, so an ampersand in the link appears there as &amp;, and the escaped
        // form is what has to be searched for. When no mail was found, the function has already
        // returned a null string, so a test that needs a link should check for it.
        EXPECT_TRUE(QString::fromUtf8(get(QStringLiteral("/login/email/mail")).body).contains(link->toHtmlEscaped()));
        return *link;
    }
    // Accounts are keyed by the address in lower case, hence toLower. Null JSON means that no such
    // account is stored.
    Json accountRecord(const QString& email)
    {
        for (const Json& record : server.records(kIdentityAccounts))
            if (record.value("key", std::string()) == email.toLower().toStdString())
                return record;
        return nullptr;
    }

    // googletest builds a new fixture for each test, so accounts, mails and records do not carry
    // over from one test to the next.
    StandInServer server;
};

} // namespace

TEST_F(ServerIdentityTest, PasswordsAreKeptAsSaltedSlowHashes)
{
    // A fresh StandInIdentity is asked for its default, because SetUp has lowered the rounds of
    // the fixture's server.
    EXPECT_GE(StandInIdentity().passwordRounds, 600000);
    ASSERT_EQ(signUp(QStringLiteral("ann@example.org"), QStringLiteral("same secret")).status, 200);
    // Ann came in through the sign-up form and Bob is added directly, so both ways of creating an
    // account are checked for hashing.
    server.identity().addAccount({ .email = QStringLiteral("bob@example.org"),
        .password = QStringLiteral("same secret"),
        .uid = {},
        .verified = true,
        .disabled = false });
    const Json ann = accountRecord(QStringLiteral("ann@example.org"));
    const Json bob = accountRecord(QStringLiteral("bob@example.org"));
    for (const Json& record : { ann, bob }) {
        EXPECT_FALSE(record.contains("password")) << record.dump();
        // Searching the whole record also finds the password under some other key, which the check
        // for "password" alone would miss.
        EXPECT_EQ(record.dump().find("same secret"), std::string::npos);
        // rfind with position 0 can match only at the start, so a result of 0 means that the hash
        // begins with this prefix.
        EXPECT_EQ(record.value("password_hash", std::string()).rfind("pbkdf2-sha256$1000$", 0), 0u) << record.dump();
    }
    // The same password under another salt.
    EXPECT_NE(ann["password_hash"], bob["password_hash"]);
    EXPECT_EQ(signInError(QStringLiteral("bob@example.org"), QStringLiteral("same secret")), "signed in");
    // The account object handed back to callers must not carry the password either.
    EXPECT_FALSE(server.identity().account(QStringLiteral("bob@example.org"))->password.size());
}

TEST_F(ServerIdentityTest, SignInErrorsDoNotTellWhichAddressesHaveAccounts)
{
    // The account is disabled so that one setup covers two cases: a wrong password must look like
    // an unknown address, and the right one must report the disabled state. This holds only if the
    // server checks the password before the disabled flag.
    server.identity().addAccount({ .email = QStringLiteral("ann@example.org"),
        .password = QStringLiteral("right"),
        .uid = {},
        .verified = true,
        .disabled = true });
    const HttpResult unknown = signIn(QStringLiteral("nobody@example.org"), QStringLiteral("right"));
    const HttpResult wrong = signIn(QStringLiteral("ann@example.org"), QStringLiteral("wrong"));
    EXPECT_EQ(unknown.status, 400);
    // Whole bodies are compared, so a difference outside the message would also fail the test.
    EXPECT_EQ(unknown.body, wrong.body);
    EXPECT_EQ(unknown.json["error"]["message"], "INVALID_LOGIN_CREDENTIALS");
    // A malformed address may have an error of its own, since that follows from its spelling and
    // not from the list of accounts.
    EXPECT_EQ(signInError(QStringLiteral("not-an-address"), QStringLiteral("right")), "INVALID_EMAIL");
    // Only the right password learns that the account is disabled.
    EXPECT_EQ(signInError(QStringLiteral("ann@example.org"), QStringLiteral("right")), "USER_DISABLED");
}

TEST_F(ServerIdentityTest, ASecondSignUpOfAKnownAddressIsRefusedAndChangesNothing)
{
    ASSERT_EQ(signUp(QStringLiteral("ann@example.org"), QStringLiteral("first")).status, 200);
    // The address is verified before the second attempt, so the last check of the test can show
    // that the attempt did not undo it.
    ASSERT_EQ(get(mailedLink(QStringLiteral("ann@example.org"), QStringLiteral("Verify"))).status, 200);
    // The capitals make sure that an address counts as known whatever its case.
    const HttpResult again = signUp(QStringLiteral("ANN@example.org"), QStringLiteral("taken over"));
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.body.contains("exists already"));
    // Both passwords are tried afterwards: the refused one must not work, and the first one still
    // must.
    EXPECT_EQ(
        signInError(QStringLiteral("ann@example.org"), QStringLiteral("taken over")), "INVALID_LOGIN_CREDENTIALS");
    const HttpResult signedIn = signIn(QStringLiteral("ann@example.org"), QStringLiteral("first"));
    ASSERT_EQ(signedIn.status, 200);
    EXPECT_EQ(signedIn.json["emailVerified"], true);
}

TEST_F(ServerIdentityTest, OnlyTheMailedLinkVerifiesAnAddress)
{
    // The plus sign checks that the address survives encoding in the form, in the mailed link and
    // in the query.
    const QString ann = QStringLiteral("ann+notes@example.org");
    ASSERT_EQ(signUp(ann, QStringLiteral("secret")).status, 200);
    const QString link = mailedLink(ann, QStringLiteral("Verify"));
    ASSERT_FALSE(link.isEmpty());
    // The address alone, by GET or POST, and a made-up token verify nothing.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(ann));
    get(QStringLiteral("/login/email/register/verify?email=") + encoded);
    // The answers to this request and the one before it are not looked at. The verified flag below
    // covers both, and at least one of them mails a new link, which is why the first link is dead
    // further down.
    form(QStringLiteral("/login/email/register/verify"), { { "email", ann } });
    EXPECT_EQ(
        get(QStringLiteral("/login/email/register/verify?email=") + encoded + QStringLiteral("&token=guess")).status,
        400);
    // Ann's genuine token is sent with Bob's address: a token must count only for the address it
    // was mailed to.
    EXPECT_EQ(get(QStringLiteral("/login/email/register/verify?email=bob%40example.org&token=")
                  + QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("token")))
                  .status,
        400);
    EXPECT_FALSE(server.identity().account(ann)->verified);

    // Asking again sent a new link; the first no longer works, the new one does, once.
    EXPECT_EQ(get(link).status, 400);
    const QString second = mailedLink(ann, QStringLiteral("Verify"));
    // If both links were equal, the checks before and after this line would contradict each other,
    // so the test stops here.
    ASSERT_NE(second, link);
    EXPECT_EQ(get(second).status, 200);
    EXPECT_TRUE(server.identity().account(ann)->verified);
    // Opening the link a second time fails because the first visit used up its token.
    EXPECT_EQ(get(second).status, 400);
}

TEST_F(ServerIdentityTest, OnlyTheMailedLinkResetsAPassword)
{
    const QString ann = QStringLiteral("ann@example.org");
    server.identity().addAccount(
        { .email = ann, .password = QStringLiteral("old"), .uid = {}, .verified = true, .disabled = false });
    // Setting a password straight away, as the page once allowed, changes nothing.
    form(QStringLiteral("/login/email/reset"), { { "email", ann }, { "password", "taken over" } });
    // The request without a token leaves the password alone but still sends a mail, whose link is
    // read next.
    EXPECT_EQ(signInError(ann, QStringLiteral("taken over")), "INVALID_LOGIN_CREDENTIALS");
    const QString link = mailedLink(ann, QStringLiteral("Reset"));
    ASSERT_FALSE(link.isEmpty());

    // Known and unknown addresses get the same answer; only a known one gets mail.
    const HttpResult unknown = form(QStringLiteral("/login/email/reset"), { { "email", "nobody@example.org" } });
    const HttpResult known = form(QStringLiteral("/login/email/reset"), { { "email", ann } });
    EXPECT_EQ(unknown.body, known.body);
    // The equal answers above would hide a mail sent to an unknown address, so the mailbox is
    // checked directly.
    EXPECT_FALSE(server.identity().lastLink(QStringLiteral("nobody@example.org"), QStringLiteral("Reset")));
    // The second request for Ann replaced the link from the first, so the older one is refused.
    EXPECT_EQ(get(link).status, 400);

    const QString fresh = mailedLink(ann, QStringLiteral("Reset"));
    const QUrlQuery query { QUrl(fresh) };
    const QString token = query.queryItemValue(QStringLiteral("token"));
    // A wrong token is refused without using up the real one, which still works below.
    EXPECT_EQ(
        form(QStringLiteral("/login/email/reset"), { { "email", ann }, { "token", "guess" }, { "password", "new" } })
            .status,
        400);
    // Opening the page must not use up the token either. The page carries it in a form field, so
    // that the POST that follows can send it back.
    const HttpResult page = get(fresh);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("name=\"token\""));
    EXPECT_EQ(
        form(QStringLiteral("/login/email/reset"), { { "email", ann }, { "token", token }, { "password", "new" } })
            .status,
        200);
    EXPECT_EQ(signInError(ann, QStringLiteral("old")), "INVALID_LOGIN_CREDENTIALS");
    EXPECT_EQ(signInError(ann, QStringLiteral("new")), "signed in");
    // The link served once.
    EXPECT_EQ(
        form(QStringLiteral("/login/email/reset"), { { "email", ann }, { "token", token }, { "password", "again" } })
            .status,
        400);
    // The refused repeat must not have set "again" as the password.
    EXPECT_EQ(signInError(ann, QStringLiteral("new")), "signed in");
}

// A data folder written by an older stand-in holds passwords as typed: they are hashed, and the
// accounts still sign in with them.
TEST_F(ServerIdentityTest, PlainPasswordsOfAnOlderStandInAreHashedWhenTheDataIsOpened)
{
    // The folder outlives the servers in the blocks below. Each block destroys its server before
    // the next one opens the same data.
    QTemporaryDir data;
    {
        StandInServer older;
        ASSERT_TRUE(older.store().openData(data.path()));
        // Written straight into the table in the old shape, with a plain "password" key and no
        // "password_hash".
        older.addRecord(kIdentityAccounts,
            { { "key", "ann@example.org" }, { "email", "ann@example.org" }, { "password", "kept-as-typed" },
                { "account_uid", "Uid7" }, { "verified", true }, { "disabled", false } });
        older.store().persist();
    }
    {
        StandInServer opened;
        // The rounds have to be set before the upgrade, as the upgrade is what makes the hash.
        // This server is never started, so the test calls the upgrade itself.
        opened.identity().passwordRounds = 1000;
        ASSERT_TRUE(opened.store().openData(data.path()));
        opened.identity().upgradePlainPasswords();
        opened.store().persist();
        const Json record = opened.records(kIdentityAccounts).at(0);
        EXPECT_FALSE(record.contains("password"));
        EXPECT_EQ(record.value("password_hash", std::string()).rfind("pbkdf2-sha256$", 0), 0u);
    }
    // A record without the key does not prove that the text is gone, since SQLite can leave
    // deleted content in its file. The raw bytes are searched for that reason.
    QFile file(QDir(data.path()).filePath(QStringLiteral("ostrel-server.sqlite")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("kept-as-typed"));

    // This server keeps the default rounds, so the sign-in also shows that a hash made with 1000
    // rounds is checked with its own count.
    StandInServer later;
    ASSERT_TRUE(later.store().openData(data.path()));
    ASSERT_TRUE(later.start());
    const HttpResult signedIn = call("POST",
        QUrl(later.identityBaseUrl() + QStringLiteral("/accounts:signInWithPassword")),
        jsonBody({ { "email", "ann@example.org" }, { "password", "kept-as-typed" }, { "returnSecureToken", true } }));
    EXPECT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
}

TEST(ServerShareIds, AreTheAppsAndMustBeRightInEveryDigit)
{
    const WCryptoUtils& crypto = WCryptoUtils::instance();
    // The numbers probe the edges of 32 bits: 4100000000 is above the signed limit of 2147483647
    // but below 4294967296, and 0x7fffffff is that signed limit itself.
    for (const qint64 first : { 0LL, 3LL, 0x12345678LL, 4100000000LL }) {
        for (const qint64 second : { 7LL, 65535LL, 0x7fffffffLL }) {
            const QString id = crypto.wEncode(first, second);
            EXPECT_EQ(standInShareId(first, second), id);
            EXPECT_EQ(standInShareIds(id), std::make_pair(first, second)) << id.toStdString();
        }
    }
    // The single-number form is also tried with 0x123456789a, which is 78187493530 and does not
    // fit in 32 bits.
    for (const qint64 id : { 0LL, 12LL, 4100000000LL, 0x123456789aLL }) {
        EXPECT_EQ(standInShareId2(id), crypto.wEncode2(id));
        EXPECT_EQ(standInShareId2Of(crypto.wEncode2(id)), id);
    }
    // Any changed digit, in the random part or the id's, or another spelling names nothing.
    const QString pair = crypto.wEncode(3, 7);
    const QString single = crypto.wEncode2(4100000000LL);
    for (const int at : { 0, 3, 4, 9, 34 }) {
        QString changed = pair;
        // Writing an f everywhere would leave a digit that is already f unchanged; swapping it for
        // e makes sure that the string differs.
        changed[at] = changed[at] == QLatin1Char('f') ? QLatin1Char('e') : QLatin1Char('f');
        EXPECT_FALSE(standInShareIds(changed)) << changed.toStdString();
    }
    for (const int at : { 0, 3, 5, 12, 16 }) {
        QString changed = single;
        changed[at] = changed[at] == QLatin1Char('f') ? QLatin1Char('e') : QLatin1Char('f');
        EXPECT_FALSE(standInShareId2Of(changed)) << changed.toStdString();
    }
    // The decoder must not normalise its input: the same digits in capitals, or without the
    // dashes, are refused.
    EXPECT_FALSE(standInShareIds(pair.toUpper()));
    EXPECT_FALSE(standInShareIds(QString(pair).remove(QLatin1Char('-'))));
}

TEST_F(ServerIdentityTest, SharedPagesAreNotFoundUnderALinkWithChangedRandomDigits)
{
    server.addRecord(QStringLiteral("zub_notebook"), { { "id", 7 }, { "uid", 3 } });
    // The note belongs to notebook 7, and that notebook to user 3, so the link below needs the
    // pair (3, 7) and the single id 12.
    server.addRecord(
        QStringLiteral("zub_notes"), { { "id", 12 }, { "nid", 7 }, { "share_stat", 1 }, { "title", "Plan" } });
    const WCryptoUtils& crypto = WCryptoUtils::instance();
    const auto link = [&](const QString& notebook, const QString& note) {
        return QStringLiteral("/notes/") + notebook + QStringLiteral("/summary?note_id=") + note;
    };
    const QString notebook = crypto.wEncode(3, 7);
    const QString note = crypto.wEncode2(12);
    // The unchanged link has to work first; otherwise the 404 answers below could have some other
    // cause than the changed digit.
    ASSERT_EQ(get(link(notebook, note)).status, 200);
    QString otherRandom = notebook;
    otherRandom[0] = otherRandom[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QString otherNoteRandom = note;
    otherNoteRandom[16] = otherNoteRandom[16] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // Each link has one changed id and one correct id, so neither part can vouch for the other.
    EXPECT_EQ(get(link(otherRandom, note)).status, 404);
    EXPECT_EQ(get(link(notebook, otherNoteRandom)).status, 404);

    server.addRecord(QStringLiteral("zub_posts"), { { "id", 21 }, { "uid", 3 }, { "stat", 1 }, { "title", "Post" } });
    const QString post = crypto.wEncode(3, 21);
    ASSERT_EQ(get(QStringLiteral("/publish-private/manage/") + post).status, 200);
    QString otherPost = post;
    // The notebook id was changed at its first character and this one is changed at its 36th, so
    // digits far apart in the pair form are both covered.
    otherPost[35] = otherPost[35] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(get(QStringLiteral("/publish-private/manage/") + otherPost).status, 404);
}
