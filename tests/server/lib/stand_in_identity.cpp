/*
 * Stands in for an account service: a JSON sign-in call and small web pages to register, verify an
 * address and reset a password. answer() picks the handler by path, after it has turned passwords
 * kept as plain text into hashes. Accounts live in the store under a lower-cased address, while
 * sent mails are kept in m_mail in memory. Registering or asking for a link leaves a token's hash
 * in the account and the token itself in a mail link; opening that link brings the token back to
 * be compared.
 */
#include "stand_in_identity.h"

#include "stand_in_store.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace testserver {

namespace {

// Server-internal: the REST front does not serve resources whose name starts with "_".
const QString kAccounts = QStringLiteral("_identity_account");
const QString kMailPath = QStringLiteral("/login/email/mail");
// These two paths serve both as routes in answer() and as the start of the mailed links, so a link
// leads back to its own handler.
const QString kVerifyPath = QStringLiteral("/login/email/register/verify");
const QString kResetPath = QStringLiteral("/login/email/reset");
constexpr int kIdentitySaltBytes = 16;
// identityPasswordMatches() wants a stored hash of exactly this length, so another value here
// makes the passwords already stored fail. The salt's length may change, as it is read from the
// stored text.
constexpr int kIdentityHashBytes = 32;
// Rounds a stored hash may name: more would let a tampered store stall the server.
constexpr int kIdentityMaxRounds = 10'000'000;

// The HTTP status is 400 for every failure; the client tells them apart by `code`, which goes out
// as the message.
Reply identityError(const char* code)
{
    const Json body { { "error", { { "code", 400 }, { "message", code } } } };
    return Reply::raw(QByteArray::fromStdString(body.dump()), "application/json", 400);
}

// A body that is no object, a missing key and a value that is no string all give an empty text, so
// callers need just one check.
QString identityField(const Json& json, const char* key)
{
    const auto it = json.is_object() ? json.find(key) : json.end();
    return json.is_object() && it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                   : QString();
}

// A form field of a POST body, else the query's.
QString formValue(const LoggedRequest& request, const QString& key)
{
    if (request.method == QLatin1String("POST")) {
        // In a form "+" means a space, which QUrlQuery does not decode, so it is replaced before
        // parsing. An escaped plus is decoded later and survives: "a+b%2Bc" gives "a b+c".
        const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
        if (form.hasQueryItem(key))
            return form.queryItemValue(key, QUrl::FullyDecoded);
    }
    // Also reached by a POST whose body lacks the field: a form without an action posts to the
    // page's own address, whose query may still hold it. A field that is present but empty does
    // not fall back.
    return request.queryValue(key);
}

Reply page(const QString& title, const QString& body, int status = 200)
{
    // Both arguments are filled in by one arg() call, so a "%1" inside `body` is not taken for a
    // place marker. `title` is escaped here, `body` is not: callers escape what they put in it.
    const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1>%2</body></html>")
                             .arg(title.toHtmlEscaped(), body);
    return Reply::raw(html.toUtf8(), "text/html; charset=utf-8", status);
}

bool looksLikeEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

QString identityEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A form that asks for a mail to an address.
QString identityMailForm(const QString& email, const QString& button)
{
    return QStringLiteral("<form method=\"post\"><input type=\"email\" name=\"email\" value=\"%1\" "
                          "placeholder=\"E-mail\"><button type=\"submit\">%2</button></form>")
        .arg(email.toHtmlEscaped(), button);
}

// A mailed link whose token is wrong, used or replaced by a newer one.
Reply identityStaleLink(const QString& title, const QString& form)
{
    return page(title, QStringLiteral("<p>This link is not valid (any more).</p>") + form, 400);
}

QString identityMailboxNote()
{
    return QStringLiteral("<p>This stand-in sends no real mail: its <a href=\"%1\">mailbox</a> holds the link.</p>")
        .arg(kMailPath);
}

QByteArray identityRandom(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // The buffer is not initialised, so on failure the process ends rather than use what happens
    // to be in it as a salt or token.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(data.data()), bytes) != 1)
        qFatal("ostrel-server: no random bytes");
    return data;
}

QByteArray identityDerive(const QString& password, const QByteArray& salt, int rounds)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(kIdentityHashBytes, Qt::Uninitialized);
    // The same password, salt and rounds give the same 32 bytes, which is what makes a later
    // comparison possible. `rounds` must be at least 1.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
            reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), rounds, EVP_sha256(),
            kIdentityHashBytes, reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        qFatal("ostrel-server: PBKDF2 failed");
    return key;
}

// "pbkdf2-sha256$<rounds>$<salt>$<hash>", salt and hash in base64.
std::string identityHashPassword(const QString& password, int rounds)
{
    // A fresh salt for each call: hashing the same password twice gives two different texts, so
    // stored hashes cannot be compared with each other. "$" does not occur in base64, so the text
    // splits back into exactly four parts.
    const QByteArray salt = identityRandom(kIdentitySaltBytes);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()),
            QString::fromLatin1(identityDerive(password, salt, rounds).toBase64()))
        .toStdString();
}

bool identityPasswordMatches(const QString& stored, const QString& password)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool whole = false;
    // The rounds come from the stored text and not from passwordRounds, so older hashes still
    // match after that setting changes. An empty text has one part and is refused, so an account
    // without a hash matches no password.
    const int rounds = parts.size() == 4 ? parts[1].toInt(&whole) : 0;
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256") || !whole || rounds < 1
        || rounds > kIdentityMaxRounds)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray derived = identityDerive(password, salt, rounds);
    // The lengths are compared first, because CRYPTO_memcmp reads the same number of bytes from
    // both sides. Its time does not depend on where they differ.
    return expected.size() == derived.size()
        && CRYPTO_memcmp(expected.constData(), derived.constData(), size_t(derived.size())) == 0;
}

std::string identityTokenHash(const QString& token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

// Leaves `password` empty, as the record holds only its hash. Missing fields read as an empty text
// or false.
StandInIdentity::Account accountOf(const Json& record)
{
    StandInIdentity::Account account;
    account.email = QString::fromStdString(record.value("email", std::string()));
    account.uid = QString::fromStdString(record.value("account_uid", std::string()));
    account.verified = record.value("verified", false);
    account.disabled = record.value("disabled", false);
    return account;
}

} // namespace

// Compares with the lower-cased key, so the address is found in whatever case it is typed. Without
// a store or an address there is no record. The pointer leads to the stored element, and the
// callers finish reading it before they change the store.
const Json* StandInIdentity::record(const QString& email) const
{
    if (!m_store || email.isEmpty())
        return nullptr;
    const std::string key = email.toLower().toStdString();
    for (const Json& stored : m_store->list(kAccounts)) {
        if (stored.value("key", std::string()) == key)
            return &stored;
    }
    return nullptr;
}

// Does nothing for an unknown address. The id is read from the record before the store is changed.
void StandInIdentity::update(const QString& email, const Json& changes)
{
    if (const Json* stored = record(email))
        m_store->upsert(kAccounts, stored->value("id", qint64(0)), changes);
}

// Adds or overwrites: an address that exists, in any letter case, gets the new fields instead of a
// second record. registerPage() therefore has to look for the account first, or anyone could
// replace its password by signing up again. Without a store the account comes back as given;
// otherwise it returns with its uid filled in and its password cleared.
StandInIdentity::Account StandInIdentity::addAccount(Account account)
{
    if (!m_store)
        return account;
    if (account.uid.isEmpty())
        account.uid = QStringLiteral("StandInUid%1").arg(m_store->nextId());
    const Json fields { { "key", account.email.toLower().toStdString() }, { "email", account.email.toStdString() },
        { "password_hash", identityHashPassword(account.password, passwordRounds) },
        { "account_uid", account.uid.toStdString() }, { "verified", account.verified },
        { "disabled", account.disabled } };
    if (record(account.email))
        update(account.email, fields);
    else
        m_store->add(kAccounts, fields);
    account.password.clear();
    return account;
}

std::optional<StandInIdentity::Account> StandInIdentity::account(const QString& email) const
{
    const Json* stored = record(email);
    return stored ? std::optional<Account>(accountOf(*stored)) : std::nullopt;
}

// Runs before a request is handled, so signIn() can rely on "password_hash" alone. A record loses
// its "password" here, so it is hashed once and later calls only scan past it.
void StandInIdentity::upgradePlainPasswords()
{
    if (!m_store)
        return;
    // The ids are gathered first and the records changed afterwards, so the list is not altered
    // while it is being walked.
    std::vector<qint64> plain;
    for (const Json& stored : m_store->list(kAccounts)) {
        if (stored.contains("password"))
            plain.push_back(stored.value("id", qint64(0)));
    }
    for (const qint64 id : plain) {
        Json* stored = m_store->find(kAccounts, id);
        const QString password = textOf(stored->value("password", Json()));
        stored->erase("password");
        (*stored)["password_hash"] = identityHashPassword(password, passwordRounds);
    }
}

// Goes from the newest mail to the oldest, so after a second request it gives the link that still
// works. `subject` need only be the beginning: "Reset" finds "Reset your password".
std::optional<QString> StandInIdentity::lastLink(const QString& email, const QString& subject) const
{
    for (auto it = m_mail.rbegin(); it != m_mail.rend(); ++it) {
        if (it->to.compare(email, Qt::CaseInsensitive) == 0 && it->subject.startsWith(subject))
            return it->link;
    }
    return std::nullopt;
}

void StandInIdentity::mailToken(const QString& email, const char* field, const QString& subject, const QString& path)
{
    // 24 random bytes make 32 characters of the URL form of base64, so the token needs no escaping
    // in the link, unlike the address.
    const QString token = QString::fromLatin1(
        identityRandom(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The account keeps one hash per field, so a new link makes the earlier one stale. The mail is
    // recorded whether or not the account exists; callers check that first.
    update(email, { { field, identityTokenHash(token) } });
    m_mail.push_back({ email, subject,
        path + QStringLiteral("?email=") + identityEncoded(email) + QStringLiteral("&token=") + token });
}

// An unknown account, or a token already spent and set to an empty text, leaves `expected` empty.
// That never has the 64 characters of a hash in hex, so the length check refuses it.
bool StandInIdentity::tokenMatches(const QString& email, const char* field, const QString& token) const
{
    const Json* stored = record(email);
    const std::string expected = stored ? stored->value(field, std::string()) : std::string();
    const std::string given = identityTokenHash(token);
    return !token.isEmpty() && expected.size() == given.size()
        && CRYPTO_memcmp(expected.data(), given.data(), given.size()) == 0;
}

// Forgets the mails only. The accounts and their token hashes stay in the store, so a link noted
// before still works.
void StandInIdentity::clear()
{
    m_mail.clear();
}

std::optional<Reply> StandInIdentity::answer(const LoggedRequest& request)
{
    // No value means that the path is not one of these and the request is left to the caller.
    // Paths must match exactly.
    const QString& path = request.path;
    const bool ours = path == kBasePath + QStringLiteral("/accounts:signInWithPassword")
        || path == QLatin1String("/login/email/register") || path == kVerifyPath || path == kResetPath
        || path == kMailPath;
    if (!ours)
        return std::nullopt;
    upgradePlainPasswords();
    if (path == kBasePath + QStringLiteral("/accounts:signInWithPassword"))
        return request.method == QLatin1String("POST") ? signIn(request) : Reply::raw("use POST", "text/plain", 405);
    if (path == QLatin1String("/login/email/register"))
        return registerPage(request);
    if (path == kVerifyPath)
        return verifyPage(request);
    if (path == kResetPath)
        return resetPage(request);
    return mailPage();
}

Reply StandInIdentity::signIn(const LoggedRequest& request)
{
    const QString email = identityField(request.json, "email");
    const QString password = identityField(request.json, "password");
    if (!looksLikeEmail(email))
        return identityError("INVALID_EMAIL");
    // An unknown address costs the same work and gets the same answer as a wrong password.
    const Json* stored = record(email);
    const QString hash = stored ? QString::fromStdString(stored->value("password_hash", std::string())) : QString();
    // The comma runs the hash for its cost and drops the result; `matches` is true only with a
    // record, so reading `stored` after the check is sound.
    const bool matches
        = stored ? identityPasswordMatches(hash, password) : (identityHashPassword(password, passwordRounds), false);
    if (!matches)
        return identityError("INVALID_LOGIN_CREDENTIALS");
    const Account account = accountOf(*stored);
    // Asked only once the password is right, so a wrong password does not reveal that the account
    // is disabled. An unverified account does sign in; "emailVerified" tells the client, which has
    // to act on it.
    if (account.disabled)
        return identityError("USER_DISABLED");
    const Json body { { "kind", "identitytoolkit#VerifyPasswordResponse" }, { "localId", account.uid.toStdString() },
        { "email", account.email.toStdString() }, { "idToken", ("stand-in-token." + account.uid).toStdString() },
        { "registered", true }, { "emailVerified", account.verified } };
    return Reply::raw(QByteArray::fromStdString(body.dump()), "application/json", 200);
}

Reply StandInIdentity::registerPage(const LoggedRequest& request)
{
    // The address is trimmed but the password is not, since spaces may belong to it. An address in
    // the query fills the form in beforehand.
    const QString email = formValue(request, QStringLiteral("email")).trimmed();
    const QString form = QStringLiteral("<form method=\"post\"><input type=\"email\" name=\"email\" value=\"%1\" "
                                        "placeholder=\"E-mail\"><input type=\"password\" name=\"password\" "
                                        "placeholder=\"Password\"><button type=\"submit\">Sign up</button></form>")
                             .arg(email.toHtmlEscaped());
    if (request.method != QLatin1String("POST"))
        return page(QStringLiteral("Sign up"), form);
    const QString password = formValue(request, QStringLiteral("password"));
    if (!looksLikeEmail(email) || password.isEmpty())
        return page(
            QStringLiteral("Sign up"), QStringLiteral("<p>Enter an e-mail address and a password.</p>") + form, 400);
    // Must come before addAccount(), which would overwrite the account. The link's two values go
    // into one arg() call, because an encoded address holds text such as "%40" that a second call
    // would take for a place marker.
    if (record(email))
        return page(QStringLiteral("Sign up"),
            QStringLiteral("<p>An account with this address exists already. Sign in with it, or <a "
                           "href=\"%1?email=%2\">reset its password</a>.</p>")
                .arg(kResetPath, identityEncoded(email)),
            409);
    addAccount({ .email = email, .password = password, .uid = {}, .verified = false, .disabled = false });
    mailToken(email, "verify_token", QStringLiteral("Verify your address"), kVerifyPath);
    return page(QStringLiteral("Check your e-mail"),
        QStringLiteral("<p>The account of %1 is made. Open the link we mailed to verify the address before you sign "
                       "in.</p>")
                .arg(email.toHtmlEscaped())
            + identityMailboxNote());
}

Reply StandInIdentity::verifyPage(const LoggedRequest& request)
{
    const QString email = formValue(request, QStringLiteral("email")).trimmed();
    const QString token = formValue(request, QStringLiteral("token"));
    const QString form = identityMailForm(email, QStringLiteral("Send the link again"));
    // The mailed link is a plain GET, so opening it is enough to verify. The same update clears
    // the token: opening the link a second time gives the stale page with status 400.
    if (!token.isEmpty()) {
        if (!tokenMatches(email, "verify_token", token))
            return identityStaleLink(QStringLiteral("Verify"), form);
        update(email, { { "verified", true }, { "verify_token", "" } });
        return page(QStringLiteral("Verified"),
            QStringLiteral("<p>%1 is verified. Go back to the app and sign in.</p>").arg(email.toHtmlEscaped()));
    }
    if (request.method != QLatin1String("POST"))
        return page(QStringLiteral("Verify"),
            QStringLiteral("<p>Open the link we mailed when the account was made, or have it sent again.</p>") + form);
    // A mail goes out only for an account that still waits, yet the answer is the same in every
    // case and does not tell whether the address has an account.
    const Json* stored = record(email);
    if (stored && !stored->value("verified", false))
        mailToken(email, "verify_token", QStringLiteral("Verify your address"), kVerifyPath);
    return page(QStringLiteral("Check your e-mail"),
        QStringLiteral("<p>If an account with this address waits for its verification, a new link is on its way.</p>")
            + identityMailboxNote());
}

Reply StandInIdentity::resetPage(const LoggedRequest& request)
{
    const QString email = formValue(request, QStringLiteral("email")).trimmed();
    const QString token = formValue(request, QStringLiteral("token"));
    const QString askForm = identityMailForm(email, QStringLiteral("Send a reset link"));
    // The token is checked when the link is opened and again when the form is posted, which
    // carries it in a hidden field. Opening the link does not use it up, so the page can be
    // reloaded before a password is chosen.
    if (!token.isEmpty()) {
        if (!tokenMatches(email, "reset_token", token))
            return identityStaleLink(QStringLiteral("Reset password"), askForm);
        const QString password = formValue(request, QStringLiteral("password"));
        if (request.method == QLatin1String("POST") && !password.isEmpty()) {
            // The new hash and the cleared token go in with one update, so the link works for one
            // change of password. Whether the address is verified stays as it was.
            update(
                email, { { "password_hash", identityHashPassword(password, passwordRounds) }, { "reset_token", "" } });
            return page(QStringLiteral("Password changed"), QStringLiteral("<p>Sign in with the new password.</p>"));
        }
        return page(QStringLiteral("Reset password"),
            QStringLiteral("<form method=\"post\"><input type=\"hidden\" name=\"email\" value=\"%1\"><input "
                           "type=\"hidden\" name=\"token\" value=\"%2\"><input type=\"password\" name=\"password\" "
                           "placeholder=\"New password\"><button type=\"submit\">Set password</button></form>")
                .arg(email.toHtmlEscaped(), token.toHtmlEscaped()));
    }
    if (request.method != QLatin1String("POST"))
        return page(QStringLiteral("Reset password"), askForm);
    // As with verification, an unknown address gets no mail but the same answer.
    if (record(email))
        mailToken(email, "reset_token", QStringLiteral("Reset your password"), kResetPath);
    return page(QStringLiteral("Check your e-mail"),
        QStringLiteral("<p>If an account has this address, a link that resets its password is on its way.</p>")
            + identityMailboxNote());
}

Reply StandInIdentity::mailPage() const
{
    QString list;
    // Newest first. The three values go into one arg() call, as the links hold escapes such as
    // "%40" that later calls would read as place markers.
    for (auto it = m_mail.rbegin(); it != m_mail.rend(); ++it)
        list += QStringLiteral("<li>To %1: %2 — <a href=\"%3\">%3</a></li>")
                    .arg(it->to.toHtmlEscaped(), it->subject.toHtmlEscaped(), it->link.toHtmlEscaped());
    return page(QStringLiteral("Mailbox"),
        list.isEmpty() ? QStringLiteral("<p>No mail yet.</p>")
                       : QStringLiteral("<ul>") + list + QStringLiteral("</ul>"));
}

} // namespace testserver
