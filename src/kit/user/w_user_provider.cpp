/*
 * Holds the current account in memory with a copy in preferences. The constructor restores that
 * copy; create and a successful migration get a user from UserApis and hand it to setUser, which
 * stores it and emits changed, and logout clears both places. The provider may be destroyed while
 * a coroutine waits, so members are touched after an await only once a QPointer has been checked.
 * The getters work on m_user and have an answer for when there is none.
 */
#include "kit/user/w_user_provider.h"

#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/models/w_date_time.h"
#include "kit/store/w_storage_utils.h"
#include "kit/user/user_apis.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"

#include <QDateTime>
#include <QPointer>

namespace {

const QString kUserLoginIdKey = QStringLiteral("login_id");
const QString kUser = QStringLiteral("user");

QString lastChars(const QString& text, int length)
{
    return text.size() < length ? text : text.right(length);
}

} // namespace

WUserProvider::WUserProvider(QObject* parent)
    : QObject(parent)
{
    if (!WStorageUtils::isReady())
        return;
    try {
        const QString loginId = WStorageUtils::getString(kUserLoginIdKey).value_or(QString());
        const std::optional<Json> stored = WStorageUtils::getMap(kUser);
        if (loginId.isEmpty() || !stored)
            return;
        WUser user = WUser::fromJson(*stored);
        // The id and the record are stored under separate keys by separate writes, so the record
        // counts only when both name the same account.
        if (user.loginId && *user.loginId == loginId)
            m_user = std::move(user);
    } catch (...) {
        // A stored user that does not decode is no user.
    }
}

QCoro::Task<std::optional<WUser>> WUserProvider::create(WCancelTokenPtr cancelToken, std::optional<Json> payload)
{
    // A second call does not wait for the first: it gets none at once, which here means "already
    // loading" and not a failure.
    if (m_stat == WStat::loading)
        co_return std::nullopt;
    m_stat = WStat::loading;
    QPointer<WUserProvider> self(this);
    // Remembered before the await. If logout raises the counter from 3 to 4 meanwhile, an answer
    // from session 3 no longer matches and does not bring the user back.
    const quint64 session = m_session;
    std::optional<WUser> user;
    std::exception_ptr failure;
    try {
        user = co_await UserApis::create(payload.value_or(Json::object()), std::move(cancelToken));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The state has to leave loading on failure too, or each later create would return none.
        if (self)
            m_stat = WStat::error;
        std::rethrow_exception(failure);
    }
    if (self) {
        if (session == m_session)
            setUser(*user);
        // Set even when a logout made the answer outdated; the caller still receives that user,
        // but m_user is left alone.
        m_stat = WStat::success;
    }
    co_return user;
}

// The profile comes from the same POST as create, so it shares the loading guard and can answer
// none as well.
QCoro::Task<std::optional<WUser>> WUserProvider::getProfile(WCancelTokenPtr cancelToken)
{
    return create(std::move(cancelToken));
}

void WUserProvider::setUser(WUser user)
{
    m_user = std::move(user);
    if (WStorageUtils::isReady()) {
        // The writes are spawned, not awaited: memory and listeners are up to date before they
        // need to finish. The id stored here is the one UserApis puts in its request paths.
        spawn(WStorageUtils::putString(kUserLoginIdKey, m_user->loginId.value_or(QString()).toLower()),
            QStringLiteral("store login_id"));
        spawn(WStorageUtils::putMap(kUser, m_user->toJson()), QStringLiteral("store user"));
    }
    emit changed();
}

QCoro::Task<void> WUserProvider::logout()
{
    // Raised before the first await, so a create that answers while the removals run is already
    // outdated.
    ++m_session;
    QPointer<WUserProvider> self(this);
    if (WStorageUtils::isReady()) {
        co_await WStorageUtils::remove(kUser);
        co_await WStorageUtils::remove(kUserLoginIdKey);
    }
    if (!self)
        co_return;
    // The user stays in memory until both removals are done; an exception from either leaves
    // m_user set.
    m_user.reset();
    emit changed();
}

QCoro::Task<MigrationResult> WUserProvider::migration(Json payload, WCancelTokenPtr cancelToken)
{
    QPointer<WUserProvider> self(this);
    MigrationResult result = co_await UserApis::migration(std::move(payload), std::move(cancelToken));
    // An unsuccessful migration leaves the current user in place, and the caller gets the result
    // either way.
    if (self && result.isSuccess)
        setUser(result.user);
    co_return result;
}

QCoro::Task<void> WUserProvider::updateStatus(WNum status)
{
    if (!m_user)
        co_return;
    QPointer<WUserProvider> self(this);
    Json fields = Json::object();
    fields["status"] = status.toJson();
    // The server comes first: if the update throws, the local status keeps its old value.
    co_await UserApis::update(std::move(fields));
    // m_user is checked again because a logout may have cleared it during the await.
    if (self && m_user)
        m_user->status = status;
}

QCoro::Task<void> WUserProvider::updateLang(QString lang)
{
    if (!m_user)
        co_return;
    QPointer<WUserProvider> self(this);
    Json fields = Json::object();
    fields["lang"] = lang.toStdString();
    // The same order as in updateStatus: the local language changes only after the server call
    // succeeded.
    co_await UserApis::update(std::move(fields));
    if (self && m_user)
        m_user->lang = lang;
}

QCoro::Task<void> WUserProvider::increaseProcessCount()
{
    co_await WStorageUtils::increaseProcessCount();
}

bool WUserProvider::hasSetup() const
{
    // No user or no status counts as 0. So 2 and 3 mean set up, while 1 and -1 do not.
    const double status = m_user && m_user->status ? m_user->status->toDouble() : 0;
    return status >= 2;
}

QString WUserProvider::loginChannel() const
{
    if (m_user && m_user->channel)
        return *m_user->channel;
    // This falls back to "apple", while displayLoginChannel shows no provider for a record without
    // a channel.
    return QStringLiteral("apple");
}

bool WUserProvider::isSkipLoginUser() const
{
    if (!m_user)
        return false;
    const QString deviceCode = m_user->deviceCode.value_or(QString()).toLower();
    const QString loginId = m_user->loginId.value_or(QString()).toLower();
    // Matches the id that create builds from the app code, a dot and the device code. The empty
    // check is needed because each text contains the empty one.
    return !deviceCode.isEmpty() && loginId.contains(deviceCode);
}

QString WUserProvider::displayLoginChannel() const
{
    // Only the provider the account record names: a record without one shows none.
    const QString channel = m_user ? m_user->channel.value_or(QString()) : QString();
    // Without a channel, the ids alone decide whether this is a guest.
    if (channel.isEmpty())
        return isSkipLoginUser() ? wTr(Msg::commonPlatformGuestAccount) : QString();
    if (channel == QLatin1String("apple"))
        return wTr(Msg::commonPlatformApple);
    if (channel == QLatin1String("google"))
        return wTr(Msg::commonPlatformGoogle);
    if (channel == QLatin1String("email"))
        return wTr(Msg::commonPlatformEmail);
    // "skip" ends up here, and so does a channel not listed above.
    return wTr(Msg::commonPlatformGuestAccount);
}

std::optional<QString> WUserProvider::email() const
{
    return m_user ? m_user->email : std::nullopt;
}

QString WUserProvider::displayId() const
{
    return lastChars(m_user ? m_user->loginId.value_or(QString()) : QString(), 9);
}

QString WUserProvider::storageId() const
{
    // Midnight in the local time zone, worked out once per process. An account created exactly
    // then still gets 8 characters; later ones get 10, as do accounts without a creation time once
    // today is past that date.
    static const qint64 longIdsSince = QDateTime(QDate(2025, 9, 20), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const int length = createTs() > longIdsSince ? 10 : 8;
    QString id = lastChars(m_user ? m_user->loginId.value_or(QString()) : QString(), length);
    // Replaces in place, so the length stays. "zub.ab-12.cd34" from 2024 is cut to "-12.cd34" and
    // becomes "_12_cd34". Changing the length or this rule would give existing accounts another
    // id.
    for (QChar& c : id) {
        const char16_t u = c.unicode();
        // Compared by ASCII range, so accented letters and other scripts' digits are replaced too.
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!plain)
            c = QLatin1Char('_');
    }
    return id;
}

qint64 WUserProvider::createTs() const
{
    // The fallback is the current time, so without a creation time the result moves between calls;
    // createdMs answers none instead.
    return createdMs().value_or(WDayUtils::now());
}

std::optional<qint64> WUserProvider::createdMs() const
{
    if (!m_user || !m_user->createdTime)
        return std::nullopt;
    const std::optional<WDateTime> created = WDateTime::parse(*m_user->createdTime);
    // A time that does not parse is treated like a missing one.
    if (!created)
        return std::nullopt;
    return created->millisecondsSinceEpoch();
}

WUserProvider* WUserProvider::find()
{
    return WKeys::find<WUserProvider>();
}

WUserProvider& WUserProvider::read(const QObject* context)
{
    return WKeys::read<WUserProvider>(context);
}

WUserProvider& WUserProvider::watch(QWidget* view)
{
    return WKeys::watch<WUserProvider>(view);
}
