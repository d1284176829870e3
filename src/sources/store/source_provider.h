#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"
#include "sources/store/source_model_cancel_token_utils.h"
#include "sources/store/source_notebook_index.h"
#include "sources/store/source_start_reading.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

template <typename T> class WDiskStore;

// How a partial update reaches the server.
struct SourceUpdateOptions {
    WCancelTokenPtr cancelToken;
    int maxRetry = 0;
    // Runs when the server call has ended, either way.
    std::function<void()> onCompleted;
    // Runs only once the server has the change (at once for a local-only source, which no
    // server record refers to).
    std::function<void()> onSucceeded;
};

// The one collection of the user's sources across all notebooks, in memory and in the disk store
// "source". A source that is not local is created on the server first; changes are stored locally
// at once and sent afterwards, mostly without waiting, their failures swallowed. The source
// services forward to it (SourceServicesImpl).
class SourceProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    using UpdateOptions = SourceUpdateOptions;

    explicit SourceProvider(QObject* parent = nullptr);
    ~SourceProvider() override;

    // Reads and sorts the disk store for the next provider built: when the head the last run
    // saved still holds, only the sources of the notebooks the home page shows first (the rest
    // is read in steps once the first frame is drawn, or at once when something needs it
    // sooner); else all of it.
    static QCoro::Task<void> prepare();
    // The mounted provider, or nullptr (after printing "failed to find SourceProvider").
    static SourceProvider* find();
    // The mounted provider; throws std::logic_error when none is mounted.
    static SourceProvider& read();

    // The decimal text of the id ("null" without one).
    static QString getKey(const SourceModel& source);
    // Descending by the absolute id; no id counts as 0.
    static void sortList(QList<SourceModel>& list);

    // --- Lookups. Each reads what start-up has not read yet first, unless what it asks for has
    // been read.
    QList<SourceModel> list() const;
    // Whether every stored source has been read.
    bool isWhole() const { return m_reading->isWhole(); }
    // Reads what start-up has not read yet, at once.
    void readRest() { m_reading->finish(); }
    // The notebook the store is working in, or none.
    std::optional<NotebookModel> currentNotebook() const { return m_currentNotebook; }
    QList<SourceModel> currentList() const;
    std::optional<SourceModel> currentSource() const;
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const;
    QList<SourceModel> getPinnedSourcesByNotebook(const NotebookModel& notebook) const;
    // The notebook's first source, or none.
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const;
    std::optional<SourceModel> getItemByKey(const QString& key) const;
    QCoro::Task<std::optional<SourceModel>> getLatestItemByKey(QString key);
    QList<SourceModel> getUploadedPendingAudioSource() const;
    // The source of the recording in progress, set by the recording flow.
    std::optional<SourceModel> selectedAudioSource() const { return m_selectedAudioSource; }
    const SourceModelCancelTokenUtils& transcribeCancelTokens() const { return m_transcribeCancelTokens; }

    // --- Lifecycle and selection.
    // Reads the box; when it is empty and `fetchIfEmpty` is set, fetches the sources of all known
    // notebooks and stores them. Notifies.
    QCoro::Task<void> init(bool fetchIfEmpty);
    // Makes the notebook current; with `fetch` and no local source, fetches its sources.
    QCoro::Task<void> start(NotebookModel notebook, bool fetch);
    // Forgets the current notebook; no notification, transcript tokens untouched.
    QCoro::Task<void> stop();
    void setCurrentNotebook(std::optional<NotebookModel> notebook, bool notify = true);
    void setSelectedAudioSource(std::optional<SourceModel> source);
    // Creates "audios" under the documents folder when missing.
    QCoro::Task<void> initAudioDir();

    // --- Changes.
    // A local source is only stored (id minus now in ms); others are created on the server first.
    QCoro::Task<SourceModel> add(SourceModel source);
    QCoro::Task<SourceModel> add(SourceModel source, WCancelTokenPtr cancelToken);
    // Stores the source without the server, replacing an entry with the same key; notifies.
    QCoro::Task<SourceModel> addToLocal(SourceModel source);
    QCoro::Task<SourceModel> partialUpdate(SourceModel source, Json changes, UpdateOptions options = {});
    QCoro::Task<SourceModel> updateTranscribe(
        SourceModel source, Json changes, bool isFinal = false, std::optional<QString> transcriptUrl = std::nullopt);
    // Stores a changed source on this device only and yields it.
    QCoro::Task<SourceModel> updateLocal(SourceModel source);
    QCoro::Task<SourceModel> updateLocalTranscribe(SourceModel source);
    QCoro::Task<void> sync(QList<SourceModel> serverSources);
    QCoro::Task<void> deleteList(QList<SourceModel> sources);
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook);
    QCoro::Task<void> deleteAll();
    QCoro::Task<void> removeLocalWithClean();

signals:
    void changed();

private:
    void install(QList<SourceModel> list);
    void replaceInList(const SourceModel& merged, bool sort = true);
    QCoro::Task<void> addToLocalStore(SourceModel source);

    QList<SourceModel> m_list;
    std::optional<SourceModel> m_selectedAudioSource;
    std::optional<NotebookModel> m_currentNotebook;
    mutable SourceNotebookIndex m_byNotebook;
    SourceModelCancelTokenUtils m_transcribeCancelTokens;
    std::unique_ptr<WDiskStore<SourceModel>> m_store;
    // Owned as a child; reads what start-up has not read yet.
    SourceStartReading* m_reading;
};
