#pragma once

#include "stand_in_transcribe_job.h"
#include "stand_in_types.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace testserver {

class StandInDatabase;

// The stand-in server's state: records by resource, users, stored objects and the configuration
// map. In memory unless openData() keeps it in a folder.
class StandInStore {
public:
    struct StoredObject {
        QByteArray bytes;
        QByteArray contentType;
        QString fileName; // the name a download offers
    };

    StandInStore();
    ~StandInStore();

    void clear();

    // Keeps the state in an SQLite file in `directory` (created when missing): loads what the file
    // holds and from then on persist() writes every change. False, with the reason, when it cannot.
    // Jobs are records too: one still loading when the server stopped ends at its next poll, as
    // it would have without the stop.
    bool openData(const QString& directory, QString* error = nullptr);
    // The file openData() keeps the state in; empty when it is in memory only.
    QString dataFile() const;
    // Writes what changed since the last call; does nothing in memory only.
    void persist();

    std::function<QDateTime()> now;
    QString stamp() const { return isoTime(now()); }
    qint64 nextId() { return m_nextId++; }

    // Records of a resource ("zub_notebook"), in creation order.
    // Adds a record: a fresh id unless `keepId` and it has one; times stamped when absent.
    Json add(const QString& resource, Json record, bool keepId = false);
    const std::vector<Json>& list(const QString& resource) const;
    Json* find(const QString& resource, qint64 id);
    // Merges `changes` into the record; creates it with that id when it is unknown.
    Json upsert(const QString& resource, qint64 id, const Json& changes);
    bool remove(const QString& resource, qint64 id);

    // Users by login id, as the client spells it.
    Json* user(const QString& loginId);
    Json& putUser(const QString& loginId, Json user);
    bool removeUser(const QString& loginId);
    const std::map<QString, Json>& users() const { return m_users; }

    std::map<QString, StoredObject> objects;
    Json config = Json::object();
    QString uploadUrlBase;
    TranscribeJobScript transcribeJob;
    // Polls by id a post still being made ("stat" 3) answers before it is published; negative:
    // never (tests then change its "stat" themselves).
    int postLoadingPolls = 0;
    // Set: a post whose loading polls ran out fails ("stat" -1) with this as the payload's
    // message instead of being published.
    std::optional<QString> postFailure;
    // Polls each post has had, by id.
    std::map<qint64, int> postPolls;
    // How podcast jobs end: the polls that still answer "loading", then done, or failed with
    // `podcastFailure` as the payload's message.
    int podcastLoadingPolls = 0;
    std::optional<QString> podcastFailure;
    std::map<qint64, int> podcastPolls;
    // How short-video jobs end, as podcast jobs do.
    int brainrotLoadingPolls = 0;
    std::optional<QString> brainrotFailure;
    std::map<qint64, int> brainrotPolls;
    // The SMS code that verifies each phone number (in memory only).
    std::map<QString, QString> phoneCodes;
    // The <title> of each web page summarised, by its address (in memory only): a notebook made
    // from the page is titled after it.
    std::map<QString, QString> pageTitles;
    // What every account that signs in is given (ostrel-server --grant): the role the phone-call
    // pages are for, and a linked companion recorder holding recordings. In memory only.
    struct Grants {
        bool phoneCalls = false;
        bool recorder = false;
    } grants;
    // What GET "/zub_mac_update" answers as data, as it stands; none: null (no update known).
    // In memory only.
    std::optional<Json> updateFeed;

private:
    friend class StandInDatabase;

    std::unique_ptr<StandInDatabase> m_database;
    qint64 m_nextId = 101;
    std::map<QString, std::vector<Json>> m_records;
    std::map<QString, Json> m_users;
};

// The object key of the podcast recording a finished stand-in podcast job names.
inline constexpr const char* kStandInPodcastAudio = "source/podcast/stand-in.mp3";
// The object key of the video a finished stand-in short-video job names when it stored none.
inline constexpr const char* kStandInBrainrotVideo = "source/brainrot/stand-in.mp4";

// The text form of a JSON scalar: strings as they are, numbers and booleans written out.
QString textOf(const Json& value);
// An integer from a JSON number or a numeric text.
std::optional<qint64> integerOf(const Json& value);
// The citations of a canned chat answer: one passage of the first of the request's "sources",
// none when it names no source. A recording or video the store holds with a duration is cited
// in milliseconds at its middle (four seconds of it), as the app reads a citation of such a
// source; any other source by its first 25 characters.
Json chatCitations(const Json& request, StandInStore& store);

} // namespace testserver
