#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "kit/async/completer.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_ui_clock.h"
#include "notes/store/note_model_cancel_token_utils.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

template <typename T> class WDiskStore;

// How a partial update of a note reaches the server.
struct NotePartialUpdateOptions {
    WCancelTokenPtr cancelToken;
    // Runs when the server call has ended, either way (at once for a local-only note).
    std::function<void()> onCompleted;
    // False keeps the note's `updated_time`.
    bool updateTimeStamp = true;
    // The caller waits for the server after the local change and hears its failure.
    bool awaitServer = false;
};

// The notes of the one open notebook, kept in that notebook's disk store "note_<id>" (one
// record per note, in the note's store form) and sent to the server's "/zub_notes". Local
// changes are stored and announced first; the server update runs afterwards and its failure is
// dropped. Also keeps the collapsed note cards under the preference "node_context".
// A change to one listed note costs the same however many are listed: notes are found by key
// through an index, and `noteChanged` names the note so that views update only its card.
class NoteProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using NoteStore = WDiskStore<NoteModel>;

    explicit NoteProvider(QObject* parent = nullptr);
    ~NoteProvider() override;

    // The mounted provider, or nullptr (after printing "failed to find NoteProvider").
    static NoteProvider* find();

    // The note's `key` when set, else its `id`, as decimal text ("null" without either).
    static QString storeKey(const NoteModel& note);
    // "note_" followed by the notebook id.
    static QString storeName(std::optional<qint64> notebookId);
    // A store object for the notebook's notes (cheap; opens on first use).
    static std::shared_ptr<NoteStore> makeStore(std::optional<qint64> notebookId);
    // Sorted by `sortListById` when the first note's notebook is a listed notebook, else as given.
    static QList<NoteModel> sortList(QList<NoteModel> notes);
    // Pinned notes first, then newest `updated_time` first.
    static QList<NoteModel> sortListById(QList<NoteModel> notes);

    // How long a note being generated (`ws`) waits before its record is written: its pieces
    // come many times a second, the record is written once per this span.
    static constexpr qint64 kStreamWriteDelayMs = 1000;

    const QList<NoteModel>& list() const { return m_list; }
    // The store keys of `list()` in its order, each once (the first note of a key).
    const QStringList& listKeys() const;
    // Bumped whenever notes join or leave the list, it is reordered or replaced; a note changed
    // in place (`noteChanged`) leaves it as it is.
    quint64 listRevision() const { return m_listRevision; }
    const std::optional<NotebookModel>& currentNotebook() const { return m_currentNotebook; }
    // The expand map as stored under "node_context".
    Json expandMap() const;
    // False when the note's card is collapsed.
    bool isExpanded(const NoteModel& note) const;
    NoteModelCancelTokenUtils& cancelTokens() { return m_cancelTokens; }

    // Opens the notebook: its stored notes, or with `fetchWhenEmpty` the server's list when none
    // are stored. A second start of the same notebook shares the first load (its failure too)
    // until `reset` or `stop`.
    QCoro::Task<void> start(NotebookModel notebook, bool fetchWhenEmpty, bool reset);
    QCoro::Task<void> stop(bool notify = true);

    // Creates the note on the server; when that fails it stays here with id = minus its key.
    // A local-only note gets id = minus now and is never sent. The note is stored in its own
    // notebook's store and listed when that notebook is open (or when it names none).
    QCoro::Task<NoteModel> add(NoteModel note);
    // Stores a note the server already holds; an earlier entry with its key is replaced.
    QCoro::Task<NoteModel> addToLocal(NoteModel note);
    // Lays `changes` (JSON keys) over the note, stores it and sends only the changes.
    QCoro::Task<NoteModel> partialUpdate(NoteModel note, Json changes, NotePartialUpdateOptions options = {});
    // Replaces the note locally; no server call. The record of a note being generated (`ws`) is
    // written once per `kStreamWriteDelayMs` with its latest state, any other at once (and with
    // it the held-back write of the same note is dropped).
    void updateLocal(NoteModel note);
    // Writes the records held back while notes are generated; `stop`, opening another notebook
    // and the provider's end do it too.
    void flushPendingWrites();
    // `delete`: removes the note locally, then on the server (not awaited).
    QCoro::Task<void> deleteNote(NoteModel note);

    // Clears and deletes the notebook's store (not awaited); closes the list when it is open.
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook);
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> notebooks);
    // Clears the notebook's store; the list and the server are untouched.
    QCoro::Task<void> removeLocalAndCleanByNotebook(NotebookModel notebook);

    QCoro::Task<QList<NoteModel>> getPinnedNotesByNotebook(NotebookModel notebook);
    std::optional<NoteModel> getItemByKey(const QString& key) const;
    QCoro::Task<std::optional<NoteModel>> getLatestItemByKey(QString key);

    // Collapses an expanded card, expands a collapsed one; saves "node_context".
    void toggleExpand(const NoteModel& note);

signals:
    void changed();
    // The listed note under `key` was replaced in place (its position and the list's order stand);
    // sent right before the `changed` of the same change.
    void noteChanged(const QString& key);

private:
    QCoro::Task<void> load(NotebookModel notebook, bool fetchWhenEmpty, quint64 generation);
    bool isCurrent(std::optional<qint64> notebookId) const;
    // The store a note's record belongs to: the open one for a note of the open notebook (or of
    // none), else its own notebook's; none when no store fits.
    std::shared_ptr<NoteStore> storeOf(const NoteModel& note) const;
    // Whether the note belongs in the open list.
    bool listsNote(const NoteModel& note) const;
    QCoro::Task<void> place(NoteModel note);
    // Replaces every listed note under `key`; false when none is listed.
    bool replaceInList(const QString& key, const NoteModel& note);
    // The list's notes joined, left or moved: the index is made again when next needed.
    void listReordered();
    const QMultiHash<QString, qsizetype>& index() const;
    // A write of the note's record now; a held-back write of the same record is dropped.
    void writeNow(const std::shared_ptr<NoteStore>& store, const NoteModel& note);
    void holdBackWrite(const std::shared_ptr<NoteStore>& store, const NoteModel& note);
    void dropPendingWrite(const std::shared_ptr<NoteStore>& store, const QString& key);
    // Drops the held-back writes into the named store (it is cleared or deleted).
    void dropPendingWrites(const QString& boxName);
    void saveExpandMap();

    struct PendingWrite {
        std::shared_ptr<NoteStore> store;
        NoteModel note;
    };

    std::optional<NotebookModel> m_currentNotebook;
    std::shared_ptr<NoteStore> m_store;
    QList<NoteModel> m_list;
    quint64 m_listRevision = 0;
    // Store key -> positions in m_list, and the keys in list order; made on demand.
    mutable QMultiHash<QString, qsizetype> m_index;
    mutable QStringList m_keys;
    mutable bool m_indexStale = true;
    // Writes held back while notes are generated, by box name and store key.
    QHash<QString, PendingWrite> m_pendingWrites;
    WUiTimer m_writeTimer;
    std::unique_ptr<Json> m_expand;
    std::optional<Completer<void>> m_pendingLoad;
    // Bumped whenever the open notebook changes, so a load that ends late leaves the list alone.
    quint64 m_loadGeneration = 0;
    NoteModelCancelTokenUtils m_cancelTokens;
};
