/*
 * Holds one publishing profile in memory, mirrors it in a local cache row and emits changed() when
 * it is set, restored or cleared. get(), create() and update() talk to the server and pass the
 * outcome to setProfile(), which stores, caches and notifies; init() fills the holder from the
 * cache alone. Server failures reach the caller and leave the held profile as it was, while a
 * failed cache write is logged. The address functions read whatever profile is held at that
 * moment.
 */
#include "export/publish/publish_profile_provider.h"

#include "data/config/config_provider_extension.h"
#include "data/db/w_db_extension.h"
#include "data/net/rest/resource_apis.h"
#include "kit/db/w_db.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"

#include <QPointer>
#include <QUrl>

namespace {

const QString kPublishProfileTag = QStringLiteral("PublishProfileProvider");

// The number the signed-in user's cache row is kept under: -1 for a holder without a user id,
// 0 when there is no user holder at all.
qint64 publishProfileUserNumber()
{
    WUserProvider* users = WUserProvider::find();
    if (!users)
        return 0;
    if (!users->user() || !users->user()->id)
        return -1;
    return *users->user()->id;
}

// The profile of a cache row; none, with a warning, for a row that does not read as one (the
// server is asked again then).
std::optional<PublishProfileModel> publishProfileDecode(const QString& text)
{
    // An empty text is not valid JSON, so a row without a value also ends in the catch and counts
    // as no profile.
    try {
        return PublishProfileModel::fromJson(nlohmann::ordered_json::parse(text.toStdString()));
    } catch (const std::exception& error) {
        WLogger(kPublishProfileTag).warning(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

} // namespace

PublishProfileProvider::PublishProfileProvider(QObject* parent)
    : QObject(parent)
{ }

// User 42 gives "publish_profile_42", and the number -1 gives "publish_profile_-1".
QString PublishProfileProvider::cacheKey(qint64 userNumber)
{
    return QStringLiteral("publish_profile_") + QString::number(userNumber);
}

// Looks under the signed-in user's number, whereas setProfile() writes under the profile's own
// uid, so a row is found when the two agree. A missing or unreadable row leaves m_profile
// untouched and emits nothing.
QCoro::Task<std::optional<PublishProfileModel>> PublishProfileProvider::init()
{
    QPointer<PublishProfileProvider> self(this);
    QCoro::Task<std::optional<WCacheModel>> reading
        = WDbExtension::getCache(WDb::instance(), cacheKey(publishProfileUserNumber()));
    const std::optional<WCacheModel> row = co_await reading;
    if (!self || !row)
        co_return std::nullopt;
    std::optional<PublishProfileModel> restored = publishProfileDecode(row->value.value_or(QString()));
    if (!restored)
        co_return std::nullopt;
    self->m_profile = std::move(restored);
    emit self->changed();
    // A copy: the task's promise moves from what it is given.
    std::optional<PublishProfileModel> held = self->m_profile;
    co_return held;
}

QCoro::Task<void> PublishProfileProvider::get()
{
    QPointer<PublishProfileProvider> self(this);
    QCoro::Task<PublishProfileModel> reading = PublishApis::getById(Json { { "id", 0 } });
    PublishProfileModel profile = co_await reading;
    if (self)
        co_await self->setProfile(std::move(profile));
}

QCoro::Task<void> PublishProfileProvider::create(Json data, WCancelTokenPtr cancelToken)
{
    QPointer<PublishProfileProvider> self(this);
    WRestCallOptions options;
    options.cancelToken = std::move(cancelToken);
    QCoro::Task<PublishProfileModel> creating = PublishApis::create(std::move(data), std::move(options));
    PublishProfileModel profile = co_await creating;
    if (self)
        co_await self->setProfile(std::move(profile));
}

QCoro::Task<void> PublishProfileProvider::update(Json data, WCancelTokenPtr cancelToken)
{
    QPointer<PublishProfileProvider> self(this);
    if (!data.is_object())
        data = Json::object();
    // An absent or null id is filled in from the held profile; an id given by the caller stays.
    if (!data.contains("id") || data["id"].is_null())
        data["id"] = m_profile ? m_profile->id.value_or(0) : 0;
    WRestCallOptions options;
    options.cancelToken = std::move(cancelToken);
    // Passed without a move, unlike in create(), because the same data is laid over the held
    // profile below.
    QCoro::Task<void> updating = PublishApis::update(data, std::move(options));
    co_await updating;
    if (!self)
        co_return;
    // The answer is not read: the held profile with what was sent over it.
    Json merged = self->m_profile ? self->m_profile->toJson() : Json::object();
    // Merges top-level keys: a held title "A" and bio "B" with a sent title "C" give title "C" and
    // bio "B".
    for (auto it = data.begin(); it != data.end(); ++it)
        merged[it.key()] = it.value();
    co_await self->setProfile(PublishProfileModel::fromJson(merged));
}

QCoro::Task<void> PublishProfileProvider::setProfile(PublishProfileModel profile)
{
    QPointer<PublishProfileProvider> self(this);
    // Assigned before the first wait, so url() and other readers see the new profile while the
    // cache is still being written; changed() follows the write, even a failed one.
    m_profile = profile;
    const QString key = cacheKey(profile.uid.value_or(0));
    try {
        QCoro::Task<WCacheModel> writing
            = WDbExtension::upsertCache(WDb::instance(), key, QString::fromStdString(profile.toJson().dump()));
        co_await writing;
    } catch (const std::exception& error) {
        // The profile is held all the same; it is fetched again at the next start.
        WLogger(kPublishProfileTag).warning(QString::fromUtf8(error.what()));
    }
    if (self)
        emit self->changed();
}

QCoro::Task<void> PublishProfileProvider::removeLocalWithClean()
{
    QPointer<PublishProfileProvider> self(this);
    // The key is taken before the reset, since the uid is gone afterwards. Without a profile it is
    // the key of user 0.
    const QString key = cacheKey(m_profile ? m_profile->uid.value_or(0) : 0);
    m_profile.reset();
    try {
        QCoro::Task<qint64> removing = WDbExtension::removeCache(WDb::instance(), key);
        co_await removing;
    } catch (const std::exception& error) {
        WLogger(kPublishProfileTag).warning(QString::fromUtf8(error.what()));
    }
    if (self)
        emit self->changed();
}

// Without a profile both numbers become 0 and the slug becomes empty. The slug goes in last, so a
// slug that itself contains "{id}" is not replaced again. For uid 7 and slug "notes",
// "/{uid}/{slug}" gives "/7/notes".
QString PublishProfileProvider::url() const
{
    QString link = ConfigProviderExtension::inForce().publishProfileShareLinkTemplate();
    link.replace(QStringLiteral("{uid}"), QString::number(m_profile ? m_profile->uid.value_or(0) : 0));
    link.replace(QStringLiteral("{id}"), QString::number(m_profile ? m_profile->id.value_or(0) : 0));
    link.replace(QStringLiteral("{slug}"), m_profile ? m_profile->slug.value_or(QString()) : QString());
    return link;
}

QString PublishProfileProvider::displayUrl() const
{
    const QUrl parsed(url());
    return siteOf(parsed) + parsed.path();
}

QString PublishProfileProvider::siteOf(const QUrl& url)
{
    // The port stays: a site served on one (a stand-in, a staging host) is another address without it.
    const int port = url.port();
    // QUrl::port() gives -1 when the address names no port, so the scheme's default port is not
    // added.
    return port < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(port);
}

PublishProfileProvider* PublishProfileProvider::find()
{
    const WKeys& keys = WKeys::instance();
    // The holder is looked up only once the navigator has a widget; before that the result is
    // null, with the warning below.
    PublishProfileProvider* found = keys.navigatorKey.currentWidget() ? keys.holder<PublishProfileProvider>() : nullptr;
    if (!found)
        WLogger(kPublishProfileTag).warning(QStringLiteral("failed to find provider"));
    return found;
}

PublishProfileProvider& PublishProfileProvider::read(const QObject* context)
{
    return WKeys::read<PublishProfileProvider>(context);
}

PublishProfileProvider& PublishProfileProvider::watch(QWidget* view)
{
    return WKeys::watch<PublishProfileProvider>(view);
}
