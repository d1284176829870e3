#pragma once

#include "stand_in_store.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>

struct sqlite3;

namespace testserver {

// The stand-in's state in an SQLite file: records by resource (in creation order), users,
// objects, the configuration map and the id counter. save() writes only what changed since the
// last load() or save(), in one transaction, so it can run after every answer.
class StandInDatabase {
public:
    // Opens the file, creating it and its tables when missing; nullptr and `error` when it cannot.
    static std::unique_ptr<StandInDatabase> open(const QString& path, QString* error);
    ~StandInDatabase();
    StandInDatabase(const StandInDatabase&) = delete;
    StandInDatabase& operator=(const StandInDatabase&) = delete;

    // Fills an empty store with what the file holds. False, with the reason, when it cannot read it.
    bool load(StandInStore& store, QString* error);
    // Writes the store's changes. False, with the reason, when the file refuses them.
    bool save(const StandInStore& store, QString* error);

    const QString& path() const { return m_path; }

private:
    struct SavedRecord {
        qint64 seq = 0; // creation order across restarts
        std::string json;
    };

    StandInDatabase(sqlite3* handle, QString path);
    bool exec(const char* sql, QString* error);

    sqlite3* m_handle;
    QString m_path;
    // What the file holds, to find what changed.
    std::map<std::pair<QString, qint64>, SavedRecord> m_records;
    std::map<QString, std::string> m_users;
    std::map<QString, StandInStore::StoredObject> m_objects;
    std::string m_config;
    qint64 m_nextId = -1;
    qint64 m_lastSeq = 0;
    bool m_rewrite = false; // a failed save left the file unknown
};

} // namespace testserver
