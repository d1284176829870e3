/*
 * Answers REST calls from an in-memory store. handle() splits the path into a Call and offers it
 * to the routes in turn; a route that returns nothing passes it on, and generic() takes what is
 * left as a plain create, read, update or delete. The caller is known by the "login_id" field
 * alone: currentUser() looks it up, visible() hides other users' records and createRecord() sets
 * the owner. Account calls work on users in the same store, whose grants decide what a signing-in
 * account is given.
 */
#include "stand_in_rest.h"

#include <algorithm>

namespace testserver {

namespace {

// Fields the client adds to every call; they are not part of a stored record.
const char* const kCommonFields[] = { "app", "_v", "_l", "_a", "login_id" };

bool isCommonField(const std::string& key)
{
    return std::any_of(std::begin(kCommonFields), std::end(kCommonFields), [&](const char* c) { return key == c; });
}

// The query as a JSON object: one text per key, a list of texts for a repeated key.
Json queryObject(const LoggedRequest& request)
{
    Json object = Json::object();
    // With a=1&a=2&a=3 the first value is stored as "1", the second turns it into ["1","2"] and
    // the third is appended.
    for (const auto& [key, value] : request.query) {
        const std::string k = toStd(key);
        if (!object.contains(k))
            object[k] = toStd(value);
        else if (object[k].is_array())
            object[k].push_back(toStd(value));
        else
            object[k] = Json::array({ object[k], toStd(value) });
    }
    return object;
}

} // namespace

Reply StandInRest::handle(const LoggedRequest& request, const QString& subPath)
{
    const QStringList segments = subPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return Reply::apiError(404, QStringLiteral("no such endpoint"));
    // value() gives a null string for a missing second segment, which is how the routes tell a
    // call on the whole resource from one on a single record.
    Call call { request, request.method.toUpper(), segments.value(0), segments.value(1), Json::object() };
    // Only GET and HEAD take their fields from the query. For other methods a body that is not a
    // JSON object leaves `params` an empty object, so the routes can call value() on it without
    // checking.
    if (call.method == QLatin1String("GET") || call.method == QLatin1String("HEAD"))
        call.params = queryObject(request);
    else if (request.json.is_object())
        call.params = request.json;

    // The first route with a reply wins, so generic() must stay last or it would answer for the
    // special endpoints.
    if (auto reply = kitRoute(call))
        return *reply;
    if (auto reply = serviceRoute(call))
        return *reply;
    if (auto reply = noteRoute(call))
        return *reply;
    if (auto reply = settingsRoute(call))
        return *reply;
    if (auto reply = publishRoute(call))
        return *reply;
    if (auto reply = phoneRoute(call))
        return *reply;
    return generic(call);
}

// Null when "login_id" is missing, not a text or unknown; visible() then hides nothing. Otherwise
// the pointer leads into the store, so it must not be used after the account is removed.
Json* StandInRest::currentUser(const Call& call)
{
    const Json loginId = call.params.value("login_id", Json());
    return loginId.is_string() ? m_store.user(textOf(loginId)) : nullptr;
}

// The request's fields without the common ones.
Json StandInRest::forStorage(const Call& call) const
{
    Json record = Json::object();
    for (const auto& [key, value] : call.params.items()) {
        if (!isCommonField(key))
            record[key] = value;
    }
    return record;
}

// A record of another user is hidden; one without an owner is everyone's.
bool StandInRest::visible(const Call& call, const Json& record)
{
    const Json* user = currentUser(call);
    if (!user || !record.contains("uid") || record["uid"].is_null())
        return true;
    return integerOf(record["uid"]) == integerOf(user->value("id", Json()));
}

// An owner already named in the record is kept; only a missing or null uid is filled in, and only
// when the caller is known.
Json StandInRest::createRecord(Call& call, const QString& resource, Json record)
{
    if (const Json* user = currentUser(call); user && (!record.contains("uid") || record["uid"].is_null()))
        record["uid"] = user->value("id", Json());
    return m_store.add(resource, std::move(record));
}

// Method and resource must both fit. A pair that is not served here, such as GET on "user",
// returns nullopt and goes on to the later routes.
std::optional<Reply> StandInRest::kitRoute(Call& call)
{
    const QString& m = call.method;
    const QString& r = call.resource;
    if (r == QLatin1String("config") && m == QLatin1String("GET"))
        return Reply::ok(m_store.config);
    if ((r == QLatin1String("track") || r == QLatin1String("fb_attribution") || r == QLatin1String("app_log")
            || r == QLatin1String("client_error"))
        && m == QLatin1String("POST"))
        return Reply::ok();
    if (r == QLatin1String("gcp_file") && m == QLatin1String("DELETE")) {
        // The key is what follows the upload base: with a base ending in "/files/", a url ending
        // in "/files/a/b.png" erases the key "a/b.png". A url under another base, or a key already
        // gone, still gets an ok answer.
        const QString url = textOf(call.params.value("url", Json()));
        if (url.startsWith(m_store.uploadUrlBase))
            m_store.objects.erase(url.mid(m_store.uploadUrlBase.size()));
        return Reply::ok();
    }
    if (r == QLatin1String("youtube") && m == QLatin1String("GET")) {
        const std::string videoId = toStd(textOf(call.params.value("video_id", Json("video"))));
        return Reply::ok({ { "title", "Stand-in video " + videoId }, { "author_name", "Stand-in channel" },
            { "author_url", "https://www.youtube.com/@stand-in" }, { "type", "video" }, { "height", 113 },
            { "width", 200 }, { "version", "1.0" }, { "provider_name", "YouTube" },
            { "provider_url", "https://www.youtube.com/" }, { "thumbnail_height", 360 }, { "thumbnail_width", 480 },
            { "thumbnail_url", "https://i.ytimg.com/vi/" + videoId + "/hqdefault.jpg" } });
    }
    if (r == QLatin1String("user")) {
        if (m == QLatin1String("POST") && call.id.isNull())
            return createUser(call);
        if (m == QLatin1String("PUT") && !call.id.isNull())
            return updateUser(call);
        if (m == QLatin1String("DELETE") && !call.id.isNull()) {
            m_store.removeUser(call.id);
            return Reply::ok();
        }
    }
    if (r == QLatin1String("migration")) {
        if (m == QLatin1String("POST"))
            return migrate(call);
        if (m == QLatin1String("GET"))
            return migrationCheck(call);
    }
    return std::nullopt;
}

// Signs in or refreshes: the account of the body's login id, created on first sight.
Reply StandInRest::createUser(Call& call)
{
    const Json& p = call.params;
    const QString loginId = textOf(p.value("login_id", Json()));
    if (loginId.isEmpty())
        return Reply::apiError(1, QStringLiteral("login_id is required"));
    const std::string time = toStd(m_store.stamp());
    Json* existing = m_store.user(loginId);
    Json user = existing ? *existing : Json::object();
    if (!existing) {
        const QString deviceCode = textOf(p.value("device_code", Json()));
        user = { { "id", m_store.nextId() }, { "status", 0 }, { "login_id", toStd(loginId) } };
        user["device_code"] = p.value("device_code", Json());
        user["app"] = p.value("app", Json());
        user["lang"] = p.value("lang", p.value("_l", Json()));
        user["platform"] = p.value("platform", Json());
        user["region"] = p.value("region", Json());
        user["created_time"] = time;
        if (!deviceCode.isEmpty() && loginId.toLower().contains(deviceCode.toLower()))
            user["channel"] = "skip"; // a guest account made from this device
    }
    for (const char* key : { "email", "nickname", "region", "lang" }) {
        if (p.contains(key) && !p[key].is_null())
            user[key] = p[key];
    }
    if (p.contains("provider") && p["provider"].is_string())
        user["channel"] = p["provider"];
    user["updated_time"] = time;
    // Fields the body did not send became null above; they are dropped here. erase() already
    // returns the next iterator, so the loop must not step forward as well.
    for (auto it = user.begin(); it != user.end();)
        it = it->is_null() ? user.erase(it) : std::next(it);
    // Grants go in before the account is stored. "is_new" is set after storing, so it belongs to
    // the answer only.
    grantUser(user);
    m_store.putUser(loginId, user);
    user["is_new"] = !existing;
    return Reply::ok(user);
}

// Runs at every sign-in, so each part can be repeated: the role is set again, the link id stays
// once given, and recordings are added only to an account that has none. Without an integer id
// nothing is given. A grant turned off later takes nothing back.
void StandInRest::grantUser(Json& user)
{
    const std::optional<qint64> id = integerOf(user.value("id", Json()));
    if (!id)
        return;
    if (m_store.grants.phoneCalls)
        user["role"] = "student";
    if (!m_store.grants.recorder)
        return;
    if (!user.contains("link_uid"))
        user["link_uid"] = 900000 + *id;
    for (const Json& recording : m_store.list(QStringLiteral("zub_recorder")))
        if (integerOf(recording.value("uid", Json())) == id)
            return;
    static const char* const titles[] = { "Weekly team meeting", "Product review", "Lecture: cell biology",
        "Interview with a customer", "Budget planning", "Morning stand-up", "Design critique", "Call with the bank",
        "Book club", "Lecture: statistics", "Project kick-off", "Voice memo" };
    int minute = 0;
    // Each recording is seven minutes longer than the one before: the first gets (7 * 60 + 13) *
    // 1000 = 433000, the twelfth, at 84 minutes, 5053000.
    for (const char* title : titles) {
        minute += 7;
        m_store.add(QStringLiteral("zub_recorder"),
            { { "uid", *id }, { "title", title }, { "duration", (minute * 60 + 13) * 1000 },
                { "transcript", std::string("Recorded on the companion recorder: ") + title + "." } });
    }
}

// Writes into the stored account through the pointer, so no putUser() follows. The second path
// segment is a login id here, not a number as in generic().
Reply StandInRest::updateUser(Call& call)
{
    Json* user = m_store.user(call.id);
    if (!user)
        return Reply::apiError(1, QStringLiteral("user not found"));
    for (const auto& [key, value] : call.params.items()) {
        if (!isCommonField(key) && key != "version" && key != "id")
            (*user)[key] = value;
    }
    (*user)["updated_time"] = toStd(m_store.stamp());
    return Reply::ok();
}

// Binds the signed-in account to an identity, proven by the identity's token: a Google token's
// account id must be the new login id's, an Apple token must be the Apple page's, and the Apple
// account it names is the identity (an Apple binding keeps the login id). Refused when another
// account already has that identity.
Reply StandInRest::migrate(Call& call)
{
    const Json& p = call.params;
    const QString loginId = textOf(p.value("login_id", Json()));
    const QString newLoginId = textOf(p.value("new_login_id", Json()));
    const QString token = textOf(p.value("id_token", Json()));
    const bool apple = textOf(p.value("provider", Json())) == QLatin1String("apple");
    Json* user = m_store.user(loginId);
    if (!user)
        return Reply::apiError(1, QStringLiteral("user not found"));
    const std::optional<QString> appleAccount = apple ? m_oauth.appleSubject(token) : std::nullopt;
    // For Apple the token alone decides, otherwise a new login id is needed. Returning here on a
    // missing Apple account is also what makes the later uses of *appleAccount valid.
    if (apple ? !appleAccount : newLoginId.isEmpty())
        return Reply::apiError(1, QStringLiteral("invalid identity token"));
    if (!apple) {
        const std::optional<Json> claims = StandInOAuth::idTokenClaims(token);
        const QString sub = claims ? textOf(claims->value("sub", Json())) : QString();
        // The part of the new login id after its first dot must equal the token's "sub":
        // "google.123" fits the sub "123".
        if (sub.isEmpty() || newLoginId.section(QLatin1Char('.'), 1) != sub)
            return Reply::apiError(1, QStringLiteral("invalid identity token"));
    }
    const QString boundLoginId = apple ? loginId : newLoginId;
    // Outside Apple the identity is taken when the new login id already has an account, the
    // caller's own included. For Apple it is taken when another account carries the same
    // "apple_id", so the caller may repeat its own binding.
    bool taken = !apple && (newLoginId == loginId || m_store.user(newLoginId));
    for (const auto& [id, other] : m_store.users()) {
        if (apple && id != loginId && textOf(other.value("apple_id", Json())) == *appleAccount)
            taken = true;
    }
    if (taken)
        return Reply::ok({ { "user", *user }, { "is_success", false } });
    Json moved = *user;
    moved["login_id"] = toStd(boundLoginId);
    if (apple)
        moved["apple_id"] = toStd(*appleAccount);
    for (const char* key : { "email", "region", "lang" }) {
        if (p.contains(key) && !p[key].is_null())
            moved[key] = p[key];
    }
    if (p.contains("provider") && p["provider"].is_string())
        moved["channel"] = p["provider"];
    moved["updated_time"] = toStd(m_store.stamp());
    // Removal must come first: an Apple binding keeps its login id, so removing after putUser()
    // would delete the account just stored.
    m_store.removeUser(loginId);
    m_store.putUser(boundLoginId, moved);
    return Reply::ok({ { "user", moved }, { "is_success", true } });
}

// Another account exists when a different login id was made with the same device code.
Reply StandInRest::migrationCheck(Call& call)
{
    const QString loginId = textOf(call.params.value("login_id", Json()));
    const QString deviceCode = textOf(call.params.value("device_code", Json()));
    bool existed = false;
    // An empty device code matches nothing; otherwise accounts made without one would count as
    // coming from the same device.
    for (const auto& [id, user] : m_store.users()) {
        if (id != loginId && !deviceCode.isEmpty() && textOf(user.value("device_code", Json())) == deviceCode)
            existed = true;
    }
    return Reply::ok({ { "existed", existed } });
}

Reply StandInRest::generic(Call& call)
{
    // Records the server keeps for itself (identity accounts with their passwords) are not served.
    if (call.resource.startsWith(QLatin1Char('_')))
        return Reply::raw("not found", "text/plain", 404);
    const QString& m = call.method;
    // Stays empty for a call on the whole resource. Past the check below a set id is an integer,
    // since one that cannot be read has been refused.
    std::optional<qint64> id;
    if (!call.id.isNull()) {
        id = integerOf(Json(toStd(call.id)));
        if (!id)
            return Reply::apiError(1, QStringLiteral("invalid id: ") + call.id);
    }
    if (m == QLatin1String("POST") && !id)
        return Reply::ok(createRecord(call, call.resource, forStorage(call)));
    if (m == QLatin1String("GET") && !id)
        return genericList(call);
    if (m == QLatin1String("GET")) {
        // Id 0 stands for "the caller's own" record of a one-per-user resource.
        for (const Json& record : m_store.list(call.resource)) {
            if (visible(call, record) && (*id == 0 || integerOf(record["id"]) == id))
                return Reply::ok(record);
        }
        // An id that is unknown or belongs to someone else is not an error: the loop finds nothing
        // and the answer is a plain ok.
        return Reply::ok();
    }
    if (m == QLatin1String("PUT") && id) {
        // An unknown id creates the record; id 0 updates the caller's own one (or creates it).
        Json changes = forStorage(call);
        if (*id == 0) {
            for (const Json& record : m_store.list(call.resource)) {
                if (visible(call, record)) {
                    id = integerOf(record["id"]);
                    break;
                }
            }
            // Still 0 means that no visible record was found. The body's own "id" is dropped so
            // that it does not end up in the new record.
            if (*id == 0) {
                changes.erase("id");
                return Reply::ok(createRecord(call, call.resource, changes));
            }
        }
        // Only a record about to be created gets the caller as its owner, and a uid in the body
        // wins over that. An existing record is given no new uid here.
        if (!m_store.find(call.resource, *id)) {
            if (const Json* user = currentUser(call); user && !changes.contains("uid"))
                changes["uid"] = user->value("id", Json());
        }
        return Reply::ok(m_store.upsert(call.resource, *id, changes));
    }
    if (m == QLatin1String("DELETE") && id) {
        m_store.remove(call.resource, *id);
        return Reply::ok();
    }
    if (m == QLatin1String("DELETE")) {
        // {ids: [...]} removes those; a body without ids removes all of the caller's.
        std::vector<qint64> doomed;
        // {"ids": [3, 5]} removes 3 and 5 if visible, {"ids": []} removes nothing, and a body
        // without a list removes every visible record. The ids are collected first, so nothing is
        // removed while the records are being walked.
        const Json ids = call.params.value("ids", Json());
        for (const Json& record : m_store.list(call.resource)) {
            const auto rid = integerOf(record["id"]);
            const bool named = ids.is_array()
                && std::any_of(ids.begin(), ids.end(), [&](const Json& i) { return integerOf(i) == rid; });
            if (rid && visible(call, record) && (named || !ids.is_array()))
                doomed.push_back(*rid);
        }
        for (qint64 rid : doomed)
            m_store.remove(call.resource, rid);
        return Reply::ok();
    }
    return Reply::apiError(405, QStringLiteral("method not allowed"));
}

// Lists a resource: every query field (but paging and the common fields) filters by equality;
// "notebooks" keeps records of those notebook ids. With "page" the answer is one page.
// `newestFirst` lists the newest record first.
Reply StandInRest::genericList(Call& call, bool newestFirst)
{
    const LoggedRequest& request = call.request;
    const QStringList notebooks = request.queryValues(QStringLiteral("notebooks"));
    Json list = Json::array();
    for (const Json& record : m_store.list(call.resource)) {
        if (!visible(call, record))
            continue;
        // All filters must hold, and values are compared as text because the query is text. A
        // record lacking the field fails, and so does every record when a key is repeated with two
        // different values.
        bool keep = true;
        for (const auto& [key, value] : request.query) {
            const std::string k = toStd(key);
            if (isCommonField(k) || key == QLatin1String("page") || key == QLatin1String("limit")
                || key == QLatin1String("v") || key == QLatin1String("notebooks"))
                continue;
            if (!record.contains(k) || textOf(record[k]) != value)
                keep = false;
        }
        if (!notebooks.isEmpty() && !notebooks.contains(textOf(record.value("nid", Json()))))
            keep = false;
        if (keep)
            list.push_back(record);
    }
    // Reversed before paging, so that page 1 holds the newest records.
    if (newestFirst)
        std::reverse(list.begin(), list.end());
    if (!request.hasQuery(QStringLiteral("page")))
        return Reply::ok({ { "list", list } });

    // A page that is unreadable or below 1 counts as 1, such a limit as 10. With 25 records,
    // page=3 and limit=10 give from 20 and to 25, so five records and "has_more" false; page=4
    // gives an empty list, as both bounds stop at 25.
    const qint64 page = std::max<qint64>(1, request.queryValue(QStringLiteral("page")).toLongLong());
    qint64 limit = request.queryValue(QStringLiteral("limit")).toLongLong();
    if (limit <= 0)
        limit = 10;
    const qint64 total = static_cast<qint64>(list.size());
    const qint64 from = std::min(total, (page - 1) * limit);
    const qint64 to = std::min(total, from + limit);
    Json slice(list.begin() + from, list.begin() + to);
    return Reply::ok(
        { { "list", slice }, { "page", page }, { "limit", limit }, { "total", total }, { "has_more", to < total } });
}

} // namespace testserver
