/*
 * Holds the server's state in memory and mirrors it to an SQLite file when one is open. Records
 * live in one vector per resource; add() gives each its id and times, find() hands out a pointer
 * into the vector, and upsert() builds on both. openData() must succeed before persist() writes
 * anything, and persist() has to be called after changes, since no method here calls it. The free
 * functions at the end read loosely typed JSON and build the citations of a canned chat answer.
 */
#include "stand_in_store.h"

#include "stand_in_persistence.h"

#include <QDir>

#include <cstdio>

namespace testserver {

StandInStore::StandInStore()
    : now([] { return QDateTime::currentDateTimeUtc(); })
{ }

// Defined here because the header only forward-declares StandInDatabase, and destroying the
// unique_ptr needs the complete type.
StandInStore::~StandInStore() = default;

bool StandInStore::openData(const QString& directory, QString* error)
{
    if (!QDir().mkpath(directory)) {
        if (error)
            *error = QStringLiteral("cannot create the folder ") + directory;
        return false;
    }
    std::unique_ptr<StandInDatabase> database
        = StandInDatabase::open(QDir(directory).filePath(QStringLiteral("ostrel-server.sqlite")), error);
    if (!database)
        return false;
    // Loading starts from an empty store, and a load that breaks off is cleared again so no
    // half-read state remains. m_database is set last, so on a store that had no file a failed
    // open leaves persist() idle and dataFile() empty.
    clear();
    if (!database->load(*this, error)) {
        clear();
        return false;
    }
    m_database = std::move(database);
    return true;
}

QString StandInStore::dataFile() const
{
    return m_database ? m_database->path() : QString();
}

// A failed save is only reported on stderr: the caller is not told, and the state in memory stays
// as it is.
void StandInStore::persist()
{
    QString error;
    if (m_database && !m_database->save(*this, &error))
        std::fprintf(
            stderr, "ostrel-server: cannot save to %s: %s\n", qPrintable(m_database->path()), qPrintable(error));
}

// The clock, uploadUrlBase, pageTitles, grants and the open database are left as they are.
void StandInStore::clear()
{
    m_nextId = 101;
    m_records.clear();
    m_users.clear();
    objects.clear();
    config = Json::object();
    transcribeJob = {};
    postLoadingPolls = 0;
    postFailure.reset();
    postPolls.clear();
    podcastLoadingPolls = 0;
    podcastFailure.reset();
    podcastPolls.clear();
    brainrotLoadingPolls = 0;
    brainrotFailure.reset();
    brainrotPolls.clear();
    phoneCodes.clear();
    updateFeed.reset();
}

// Returns a copy, so later changes to it do not reach the store. A record that is not an object is
// stored as an empty one with id and times. A kept id is not checked against existing records;
// upsert() passes one only after find() missed.
Json StandInStore::add(const QString& resource, Json record, bool keepId)
{
    if (!record.is_object())
        record = Json::object();
    const auto given = record.contains("id") ? integerOf(record["id"]) : std::nullopt;
    const qint64 id = keepId && given ? *given : nextId();
    // Moves the counter past a kept id so it is not handed out twice: with the counter at 101,
    // keeping 250 makes the next id 251, while keeping 50 leaves it at 101.
    if (keepId && given && *given >= m_nextId)
        m_nextId = *given + 1;
    Json stored = { { "id", id } };
    for (auto& [key, value] : record.items()) {
        // The given id is skipped because it may be numeric text or an unwanted id; the number
        // chosen above stands.
        if (key != "id")
            stored[key] = value;
    }
    // Taken once, so a record without times of its own gets the same creation and update time.
    const std::string time = toStd(stamp());
    if (!stored.contains("created_time") || stored["created_time"].is_null())
        stored["created_time"] = time;
    if (!stored.contains("updated_time") || stored["updated_time"].is_null())
        stored["updated_time"] = time;
    m_records[resource].push_back(stored);
    return stored;
}

const std::vector<Json>& StandInStore::list(const QString& resource) const
{
    // An unknown resource answers this shared empty list, which lets a const method return a
    // reference without adding a map entry.
    static const std::vector<Json> none;
    const auto it = m_records.find(resource);
    return it == m_records.end() ? none : it->second;
}

// The pointer goes into the resource's vector: adding to or removing from that resource can
// invalidate it.
Json* StandInStore::find(const QString& resource, qint64 id)
{
    for (Json& record : m_records[resource]) {
        if (integerOf(record["id"]) == id)
            return &record;
    }
    return nullptr;
}

// The merge is shallow: each top-level key replaces the old value whole, so a caller changing one
// field of "payload" must pass the complete payload. A null is stored as null and does not delete
// the key. For a known record the update time is stamped last and overrides one in `changes`.
Json StandInStore::upsert(const QString& resource, qint64 id, const Json& changes)
{
    Json* record = find(resource, id);
    if (!record) {
        Json fresh = changes.is_object() ? changes : Json::object();
        fresh["id"] = id;
        return add(resource, fresh, true);
    }
    if (changes.is_object()) {
        for (const auto& [key, value] : changes.items()) {
            if (key != "id")
                (*record)[key] = value;
        }
    }
    (*record)["updated_time"] = toStd(stamp());
    return *record;
}

bool StandInStore::remove(const QString& resource, qint64 id)
{
    auto& records = m_records[resource];
    const auto before = records.size();
    std::erase_if(records, [id](const Json& r) { return integerOf(r.value("id", Json())) == id; });
    return records.size() != before;
}

Json* StandInStore::user(const QString& loginId)
{
    const auto it = m_users.find(loginId);
    return it == m_users.end() ? nullptr : &it->second;
}

// Replaces the user's whole record. Map nodes do not move, so the reference stays valid until that
// user is removed.
Json& StandInStore::putUser(const QString& loginId, Json user)
{
    return m_users[loginId] = std::move(user);
}

bool StandInStore::removeUser(const QString& loginId)
{
    return m_users.erase(loginId) > 0;
}

QString textOf(const Json& value)
{
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_null())
        return {};
    return fromStd(value.dump());
}

Json chatCitations(const Json& request, StandInStore& store)
{
    const Json sources = request.is_object() ? request.value("sources", Json::array()) : Json::array();
    if (!sources.is_array() || sources.empty() || !integerOf(sources.front()))
        return Json::array();
    const qint64 id = *integerOf(sources.front());
    qint64 start = 0;
    qint64 end = 24;
    if (const Json* source = store.find(QStringLiteral("zub_source"), id)) {
        static const QStringList timed { "audio", "audio2", "uploaded_audio", "uploaded_audio2", "audio3", "audio4",
            "audio5", "youtube", "youtube2" };
        const Json payload = source->value("payload", Json::object());
        // A missing, non-integer or non-positive duration leaves the character range 0 to 24 in
        // place.
        const qint64 seconds
            = payload.is_object() ? integerOf(payload.value("duration", Json())).value_or(0) : 0;
        if (timed.contains(textOf(source->value("type", Json()))) && seconds > 0) {
            // 61 seconds give 30500 to 34500 ms; 3 seconds give 1500 to 3000, because the end is
            // capped at the recording's length.
            start = seconds * 1000 / 2;
            end = std::min(seconds * 1000, start + 4000);
        }
    }
    return Json::array(
        { { { "source_id", id }, { "start", start }, { "end", end }, { "quote", "A stand-in cited passage" } } });
}

// Text must be an integer as a whole: "12" gives 12, "12a" and "" give nothing. Fractional numbers
// such as 3.5, booleans and null give nothing either.
std::optional<qint64> integerOf(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = fromStd(value.get<std::string>()).toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace testserver
