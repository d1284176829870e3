#pragma once

#include "data/models/chat_record_model.h"
#include "data/models/notebook_model.h"
#include "kit/store/w_disk_store.h"
#include "kit/ui/w_ui_clock.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

// One notebook's chat box: "chat_" + the notebook id.
using ChatStore = WDiskStore<ChatRecordModel>;

// The open notebook's chat records, newest first, kept in one box per notebook, and every
// notebook's answer preferences and citation-source flag, kept in the preferences. The list
// changes at once; box writes of `update` (one per streamed piece) are coalesced per record,
// newest wins, and written a moment later, or at once by every other change and by `flush`.
class ChatProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // How long updates wait to be written together.
    static constexpr qint64 kFlushDelayMs = 50;

    explicit ChatProvider(QObject* parent = nullptr);
    ~ChatProvider() override;

    // The mounted provider, or nullptr (after printing "failed to find ChatProvider").
    static ChatProvider* find();

    // The entry key: `key`, else `id`, as decimal text; the empty text without either.
    static QString getKey(const ChatRecordModel& record);
    // Descending by `key`, an unset key counting as 0.
    static QList<ChatRecordModel> sortList(QList<ChatRecordModel> records);
    static ChatStore getStoreByNotebook(const NotebookModel& notebook);

    std::optional<NotebookModel> currentNotebook() const { return m_currentNotebook; }
    const QList<ChatRecordModel>& list() const { return m_list; }
    bool loading() const { return m_loading; }
    // Box writes issued so far (coalesced updates count once).
    qint64 boxWrites() const { return m_boxWrites; }
    int pendingWrites() const { return int(m_pending.size()); }

    // Records read per event-loop turn while a chat opens.
    static constexpr int kStartSlice = 100;

    // Opens the notebook's chat: every readable record of the box, newest first. A record that
    // cannot be read is logged and left out. A long chat is read over several turns of the event
    // loop; changes made to it meanwhile are kept, and a later start, stop or deletion ends the
    // reading.
    QCoro::Task<void> start(NotebookModel notebook, ChatStore store);
    QCoro::Task<void> stop(bool notify = true);
    void setLoading(bool value);

    // Stores a copy without null entries, stamped now; yields the copy.
    QCoro::Task<ChatRecordModel> add(ChatRecordModel record, ChatStore store);
    // Replaces the records of the same key at once (and notifies); the box write follows.
    QCoro::Task<void> update(ChatRecordModel record, ChatStore store);
    QCoro::Task<void> remove(ChatRecordModel record, ChatStore store);
    QCoro::Task<void> deleteAll(ChatStore store);
    // Empties and deletes the notebook's box; closes the chat when it is the open one.
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook);
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> notebooks);
    // Writes the pending updates now, in the order they were first made.
    void flush();

    // --- Answer preferences and the citation-source flag of the open notebook.
    PreferenceModel currentPreference() const;
    // Sets `preference.nid` to the open notebook's id when unset; stores it without nulls.
    void updateCurrentPreference(PreferenceModel& preference);
    bool isCitationSourceEnabled() const;
    QCoro::Task<void> toggleCitSourceFlag();

signals:
    void changed();

private:
    struct PendingWrite {
        ChatStore store;
        ChatRecordModel record;
    };

    // The chat being read by `start`, and what changed in it meanwhile (by key; none: removed).
    struct Reading {
        QString box;
        QHash<QString, std::optional<ChatRecordModel>> changes;
    };

    QString currentId() const;
    void replaceInList(const ChatRecordModel& record);
    void noteWhileReading(const ChatStore& store, const QString& key, std::optional<ChatRecordModel> record);
    // Ends a `start` still reading.
    void abandonReading();
    void schedule(ChatStore store, ChatRecordModel record);

    std::optional<NotebookModel> m_currentNotebook;
    QList<ChatRecordModel> m_list;
    bool m_loading = false;
    Json m_preferences;
    QHash<QString, bool> m_citationSourceFlags;
    std::optional<Reading> m_reading;
    quint64 m_starts = 0;

    std::vector<PendingWrite> m_pending;
    QHash<QString, std::size_t> m_pendingIndex; // box name + "\n" + key -> m_pending
    WUiTimer m_flushTimer;
    qint64 m_boxWrites = 0;
};
