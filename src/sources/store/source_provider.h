#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"
#include "shell/services/source_services.h"
#include "sources/store/source_model_cancel_token_utils.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QList>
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
// at once and sent afterwards, mostly without waiting, their failures swallowed.
class SourceProvider : public SourceServices {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    using UpdateOptions = SourceUpdateOptions;
    // What uploadToGcp did: success without url when there was nothing to upload.
    struct GcpUpload {
        bool isSuccess = false;
        std::optional<QString> url;
    };

    explicit SourceProvider(QObject* parent = nullptr);
    ~SourceProvider() override;

    // Reads and sorts the disk store for the next provider built.
    static QCoro::Task<void> prepare();
    // The mounted provider, or nullptr (after printing "failed to find SourceProvider").
    static SourceProvider* find();
    // The mounted provider; throws std::logic_error when none is mounted.
    static SourceProvider& read();

    // The decimal text of the id ("null" without one).
    static QString getKey(const SourceModel& source);
    // Descending by the absolute id; no id counts as 0.
    static void sortList(QList<SourceModel>& list);

    // --- Lookups.
    QList<SourceModel> list() const override { return m_list; }
    std::optional<NotebookModel> currentNotebook() const override { return m_currentNotebook; }
    QList<SourceModel> currentList() const;
    std::optional<SourceModel> currentSource() const;
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override;
    QList<SourceModel> getPinnedSourcesByNotebook(const NotebookModel& notebook) const;
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override;
    std::optional<SourceModel> getItemByKey(const QString& key) const;
    QCoro::Task<std::optional<SourceModel>> getLatestItemByKey(QString key);
    QList<SourceModel> getUploadedAudioSource() const;
    QList<SourceModel> getUploadedPendingAudioSource() const;
    std::optional<SourceModel> selectedAudioSource() const override { return m_selectedAudioSource; }
    const SourceModelCancelTokenUtils& transcribeCancelTokens() const { return m_transcribeCancelTokens; }

    // --- Lifecycle and selection.
    QCoro::Task<void> init(bool fetchIfEmpty) override;
    QCoro::Task<void> start(NotebookModel notebook, bool fetch) override;
    // Forgets the current notebook; no notification, transcript tokens untouched.
    QCoro::Task<void> stop();
    void setCurrentNotebook(std::optional<NotebookModel> notebook, bool notify = true);
    void setSelectedAudioSource(std::optional<SourceModel> source) override;
    QCoro::Task<void> initAudioDir() override;

    // --- Changes.
    QCoro::Task<SourceModel> add(SourceModel source) override;
    QCoro::Task<void> deleteLocalFile(SourceModel source) override;
    QString cacheKey(const SourceModel& source) const override;
    // Both go through SourceUtils (the wizard and the creation by type).
    QCoro::Task<std::optional<SourceModel>> beforeCreateSource(QWidget* context, CreateSourceRequest request) override;
    QCoro::Task<std::optional<SourceModel>> handleCreateSource(
        NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken) override;
    // The wizard's text sheet, for editing any text (a note's, for one).
    QCoro::Task<std::optional<QString>> showTextSheet(
        QWidget* context, QString title, QString text, int maxLength) override;
    QCoro::Task<SourceModel> add(SourceModel source, WCancelTokenPtr cancelToken);
    // Stores the source without the server, replacing an entry with the same key; notifies.
    QCoro::Task<SourceModel> addToLocal(SourceModel source);
    QCoro::Task<SourceModel> partialUpdate(SourceModel source, Json changes, UpdateOptions options = {});
    QCoro::Task<SourceModel> updateTranscribe(
        SourceModel source, Json changes, bool isFinal = false, std::optional<QString> transcriptUrl = std::nullopt);
    static QCoro::Task<GcpUpload> uploadToGcp(
        SourceModel source, WCancelTokenPtr cancelToken = {}, std::optional<QString> content = std::nullopt);
    QCoro::Task<SourceModel> updateLocal(SourceModel source) override;
    QCoro::Task<SourceModel> updateLocalTranscribe(SourceModel source);
    QCoro::Task<void> sync(QList<SourceModel> serverSources);
    QCoro::Task<void> deleteList(QList<SourceModel> sources);
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook);
    QCoro::Task<void> deleteAll();
    QCoro::Task<void> removeLocalWithClean();

    // --- The server transcription job (`SourceJob`).
    QCoro::Task<void> fetchAudioTranscript(SourceModel source) override;
    QCoro::Task<void> fetchTextContent(SourceModel source) override;
    bool hasJobItem(const SourceModel& source) const override;
    QCoro::Task<void> processJob(SourceModel source) override;

private:
    void install(QList<SourceModel> list);
    void replaceInList(const SourceModel& merged, bool sort = true);
    void cacheForNotebook(const SourceModel& source);
    SourceModel merge(const SourceModel& source, const Json& changes) const;
    QCoro::Task<void> addToLocalStore(SourceModel source);
    QCoro::Task<void> clean(SourceModel source);
    QList<qint64> notebookIds() const;

    QList<SourceModel> m_list;
    std::optional<SourceModel> m_selectedAudioSource;
    std::optional<NotebookModel> m_currentNotebook;
    mutable QHash<QString, SourceModel> m_notebookSourceCache;
    SourceModelCancelTokenUtils m_transcribeCancelTokens;
    std::unique_ptr<WDiskStore<SourceModel>> m_store;
};
