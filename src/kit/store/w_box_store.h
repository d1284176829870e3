#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
class WBoxStore;

// One named persistent map from text keys to text values. Box names are data, never file
// names: every box lives in the one SQLite file of its store. Operations on a closed box throw
// WStorageError. Every write raises the box's version in the same transaction.
class WBox {
public:
    WBox(WBoxStore* store, QString name)
        : m_store(store)
        , m_name(std::move(name))
    { }

    const QString& name() const { return m_name; }
    bool isOpen() const { return m_open; }

    std::optional<QString> get(const QString& key) const;
    void put(const QString& key, const QString& value);
    void putAll(const std::vector<std::pair<QString, QString>>& entries);
    // Replaces the whole content in one transaction: after a crash the box holds either the
    // old entries or the new ones.
    void replaceAll(const std::vector<std::pair<QString, QString>>& entries);
    void remove(const QString& key);
    void clear();
    // Values in the order they were last written.
    QStringList values() const;
    // The same, as the UTF-8 text stored.
    QList<QByteArray> utf8Values() const;
    // A page of the box's entries in the order of their keys: up to `limit` of them from the first
    // key after `afterKey` (none: from the first key), each with its row, which numbers the
    // entries in the order they were last written. Read page after page, each after the last
    // one's `lastKey`, they make the whole box while it is not written in between.
    struct Page {
        QList<QByteArray> values;
        QList<qint64> rows;
        std::optional<QString> lastKey;
    };
    Page utf8PageAfter(const std::optional<QString>& afterKey, int limit) const;
    // The stored text of each key, in the order given; a null array for a key without entry.
    QList<QByteArray> utf8ValuesOf(const QStringList& keys) const;
    int length() const;
    // How often the box has been written (0: never). What was read at one version is the box's
    // whole content as long as the version stays.
    qint64 version() const;
    void close();
    void deleteFromDisk();

private:
    friend class WBoxStore;
    void requireOpen() const;

    WBoxStore* m_store;
    QString m_name;
    bool m_open = true;
};

// The box store: one SQLite file (AppDataLocation/boxes.sqlite by default; table box_entry with
// box, key, value), WAL journal, every value bound. Runs on the GUI thread.
class WBoxStore {
public:
    static WBoxStore& instance();
    static QString defaultFilePath();

    explicit WBoxStore(QString filePath = {});
    ~WBoxStore();
    WBoxStore(const WBoxStore&) = delete;
    WBoxStore& operator=(const WBoxStore&) = delete;

    // Opens the database file; idempotent. Opening a box starts the store on demand too.
    QCoro::Task<void> init();
    void start();
    // Starts opening the file on another thread, so start-up does other work meanwhile; the
    // next start() (or init(), or a box opened) takes the connection, or the open's failure.
    void openAhead();
    bool isStarted() const { return m_db != nullptr; }
    const QString& filePath() const { return m_path; }

    // The box of that name, opened when it is not open yet (the same object while open).
    std::shared_ptr<WBox> openBox(const QString& name);
    // The open box of that name; throws WStorageError when it is not open.
    std::shared_ptr<WBox> box(const QString& name) const;
    bool isBoxOpen(const QString& name) const;
    // Deletes every box from disk and closes the open ones.
    QCoro::Task<void> deleteAllFromDisk();

    // Closes the database and every box (tests use it to simulate a restart).
    void shutdown();
    // Tests: the process-wide store drops its connection and uses another file from now on.
    static void resetInstanceForTests(const QString& filePath = {});

    sqlite3* handle() const { return m_db; }

private:
    friend class WBox;
    void exec(const char* sql) const;
    // The connection to `path`, in WAL mode with the entry table made; throws WStorageError.
    static sqlite3* openFile(const QString& path);
    // Raises the version of box `name`; runs inside the transaction of the write.
    void bumpVersion(const QString& name) const;
    void closeBox(const QString& name);

    QString m_path;
    sqlite3* m_db = nullptr;
    std::future<sqlite3*> m_opening;
    std::map<QString, std::shared_ptr<WBox>> m_open;
};
