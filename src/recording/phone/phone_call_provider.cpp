/*
 * Keeps the verified number and the open calls in step between memory, the local database and the
 * phone call server. A call enters the list through init or addCall, is replaced by the server's
 * record in refreshCall, and leaves in fetchNotebook once its notebook and source are stored
 * locally. The coroutines may outlive the provider, so after a wait they touch its members only
 * behind a QPointer check. Two sets of remote ids stop the same call from being refreshed or
 * fetched twice at once.
 */
#include "recording/phone/phone_call_provider.h"

#include "data/db/db_tables.h"
#include "data/db/w_db_extension.h"
#include "data/net/external/phone_call_apis.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_json.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "shell/services/notebook_services.h"
#include "shell/services/services.h"
#include "shell/services/source_services.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace {

using PhoneJson = nlohmann::ordered_json;

const WLogger& phoneProviderLogger()
{
    static const WLogger logger(QStringLiteral("PhoneCallProvider"));
    return logger;
}

// Keeps a remote id in an in-flight set for as long as the request runs, whatever its outcome.
class PhoneInFlight {
public:
    // The caller must check that the id is absent first: the set holds an id only once, so with
    // two guards for one id the first to end would clear it for both.
    PhoneInFlight(PhoneCallProvider* owner, QSet<QString>& ids, QString id)
        : m_owner(owner)
        , m_ids(&ids)
        , m_id(std::move(id))
    {
        m_ids->insert(m_id);
    }
    // A copy would take the id out of the set when it died, while the request was still running.
    PhoneInFlight(const PhoneInFlight&) = delete;
    PhoneInFlight& operator=(const PhoneInFlight&) = delete;
    ~PhoneInFlight()
    {
        // The set is a member of the provider, so once the provider is gone m_ids points to freed
        // memory and must be left alone.
        if (m_owner)
            m_ids->remove(m_id);
    }

private:
    QPointer<PhoneCallProvider> m_owner;
    QSet<QString>* m_ids;
    QString m_id;
};

} // namespace

PhoneCallProvider::PhoneCallProvider(QObject* parent)
    : QObject(parent)
{ }

PhoneCallProvider* PhoneCallProvider::find()
{
    WKeys& keys = WKeys::instance();
    if (keys.navigatorKey.currentWidget()) {
        if (PhoneCallProvider* found = keys.holder<PhoneCallProvider>())
            return found;
    }
    phoneProviderLogger().warning(QStringLiteral("failed to find provider"));
    return nullptr;
}

PhoneCallProvider& PhoneCallProvider::read(const QObject* context)
{
    return WKeys::read<PhoneCallProvider>(context);
}

bool PhoneCallProvider::isAnnouncementOn() const
{
    // A number whose flag is missing counts as on too: value_or(1) gives 1, and only a stored 0
    // turns it off.
    return !m_phoneCall || m_phoneCall->flag.value_or(1) != 0;
}

QString PhoneCallProvider::cacheKey(std::optional<qint64> uid)
{
    // User 42 gets "phone_call_42", a missing id "phone_call_-1". Reading, writing and removing
    // the entry all go through this key, so a changed format would orphan the numbers already
    // cached.
    return QStringLiteral("phone_call_") + QString::number(uid.value_or(-1));
}

qint64 PhoneCallProvider::signedInUserId()
{
    const WUserProvider* users = WUserProvider::find();
    if (!users || !users->user())
        return -1;
    // No provider, no user and a user without an id all end as -1, the same fallback that cacheKey
    // uses.
    return users->user()->id.value_or(-1);
}

QCoro::Task<void> PhoneCallProvider::init()
{
    QPointer<PhoneCallProvider> self(this);
    const qint64 uid = signedInUserId();
    WDb& db = WDb::instance();
    const std::optional<WCacheModel> cached = co_await WDbExtension::getCache(db, cacheKey(uid));
    PhoneJson where = PhoneJson::object();
    where["uid"] = uid;
    QList<CallModel> calls = co_await db.getAllByMap(dbCallTable(), std::move(where));
    // Both reads are finished before any member is written, so the provider is checked once, here.
    // The calls are taken over even when no number was cached.
    if (!self)
        co_return;
    m_calls = std::move(calls);
    if (!cached)
        co_return;
    m_phoneCall = PhoneCallModel::fromJson(WJson::parse(cached->value.value_or(QString())));
    emit changed();
}

QCoro::Task<CallModel> PhoneCallProvider::addCall(CallModel call)
{
    QPointer<PhoneCallProvider> self(this);
    // The insert comes before the append because refreshCall and fetchNotebook address the
    // database row by this id. If the provider dies meanwhile, the row is stored all the same and
    // the caller still gets the call with its id.
    call.id = co_await WDb::instance().insert(call, dbCallTable());
    if (!self)
        co_return call;
    m_calls.append(call);
    emit changed();
    co_return call;
}

void PhoneCallProvider::setPhoneCall(PhoneCallModel phoneCall)
{
    // Key and text are built before the model is moved into the member, as phoneCall must not be
    // read after that.
    const QString key = cacheKey(phoneCall.uid);
    const QString value = WJson::dumpText(phoneCall.toJson());
    m_phoneCall = std::move(phoneCall);
    spawn(WDbExtension::upsertCache(WDb::instance(), key, value), QStringLiteral("PhoneCallProvider.setPhoneCall"));
    emit changed();
}

QCoro::Task<void> PhoneCallProvider::toggleAnnouncement(WCancelTokenPtr cancelToken)
{
    QPointer<PhoneCallProvider> self(this);
    // Worked out once before the request, so the value sent and the value stored locally are the
    // same even if the state changes meanwhile: on gives 0, off gives 1.
    const qint64 flag = isAnnouncementOn() ? 0 : 1;
    PhoneJson changes = PhoneJson::object();
    changes["id"] = m_phoneCall && m_phoneCall->id ? PhoneJson(*m_phoneCall->id) : PhoneJson();
    changes["flag"] = flag;
    co_await PhoneCallApis::instance().updatePhoneCall(std::move(changes), std::move(cancelToken));
    if (!self)
        co_return;
    // The number is read again after the wait, so the copy starts from its present state and only
    // the flag is replaced. Without a number it starts from an empty object.
    PhoneCallModel updated = PhoneCallModel::fromJson(m_phoneCall ? m_phoneCall->toJson() : PhoneJson::object());
    updated.flag = flag;
    setPhoneCall(std::move(updated));
}

QCoro::Task<void> PhoneCallProvider::unbindPhoneNumber(WCancelTokenPtr cancelToken)
{
    QPointer<PhoneCallProvider> self(this);
    WDb& db = WDb::instance();
    co_await WDbExtension::removeCache(db, cacheKey(signedInUserId()));
    if (!self)
        co_return;
    PhoneJson body = PhoneJson::object();
    body["phone"] = m_phoneCall ? m_phoneCall->phone.value_or(QString()).toStdString() : std::string();
    co_await PhoneCallApis::instance().unbind(std::move(body), std::move(cancelToken));
    if (!self)
        co_return;
    // The rows go only once the server has unbound the number: a failed unbinding must not lose
    // the calls whose notebooks are still to come.
    QList<qint64> ids;
    for (const CallModel& call : m_calls)
        ids.append(call.id.value_or(-1));
    // The ids were gathered from the list after the server's answer, so a call added during the
    // unbinding is deleted as well.
    co_await db.deleteByIds(std::move(ids), dbCallTable());
    if (!self)
        co_return;
    m_phoneCall.reset();
    m_currentCall.reset();
    m_calls.clear();
    emit changed();
}

QCoro::Task<std::optional<CallModel>> PhoneCallProvider::refreshCall(CallModel call)
{
    const QString remoteId = call.remote_id.value_or(QString());
    if (m_refreshingIds.contains(remoteId))
        co_return call;
    QPointer<PhoneCallProvider> self(this);
    // Created after the check above and kept in the coroutine's frame, so the id stays marked
    // through the database update and is released on every way out, exceptions included.
    PhoneInFlight inFlight(this, m_refreshingIds, remoteId);
    std::optional<CallModel> fresh = co_await PhoneCallApis::instance().getCall(remoteId);
    if (!fresh)
        co_return std::nullopt;
    // The given call's row id and remote id replace whatever the server's record holds, so the
    // entry still matches its database row.
    fresh->id = call.id;
    fresh->remote_id = remoteId;
    if (self) {
        QList<CallModel> calls;
        calls.reserve(m_calls.size());
        // Order is kept, and a call that left the list during the request is not put back.
        for (const CallModel& listed : m_calls)
            calls.append(listed.remote_id.value_or(QString()) == remoteId ? *fresh : listed);
        m_calls = std::move(calls);
    }
    // Nulls are dropped so that a field the server leaves out does not overwrite the stored one.
    // The id is dropped because it selects the row and is not a value to change.
    PhoneJson row = WJson::withoutNulls(fresh->toJson());
    row.erase("id");
    co_await WDb::instance().updateById(std::move(row), call.id.value_or(-1), dbCallTable());
    co_return fresh;
}

QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> PhoneCallProvider::fetchNotebook(CallModel call)
{
    const QString remoteId = call.remote_id.value_or(QString());
    if (call.status != 3 || m_fetchingIds.contains(remoteId))
        co_return std::nullopt;
    QPointer<PhoneCallProvider> self(this);
    PhoneInFlight inFlight(this, m_fetchingIds, remoteId);
    std::optional<std::pair<NotebookModel, SourceModel>> detail
        = co_await PhoneCallApis::instance().getCallDetail(remoteId);
    if (!detail)
        co_return std::nullopt;
    // Holding the shared pointers here keeps both services alive across the waits below.
    const std::shared_ptr<NotebookServices> notebooks = Services::shared<NotebookServices>();
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    // Notebook and source are stored before the call is dropped: if either store throws, the call
    // stays in the list and in the database and can be fetched again.
    co_await notebooks->addToLocal(detail->first);
    co_await sources->addToLocal(detail->second);
    if (self)
        m_calls.removeIf(
            [&remoteId](const CallModel& listed) { return listed.remote_id.value_or(QString()) == remoteId; });
    // This runs even without the provider; otherwise the row would come back as an open call at
    // the next init.
    co_await WDb::instance().deleteById(call.id.value_or(-1), dbCallTable());
    co_return std::make_pair(std::move(call), std::move(detail->first));
}
