#pragma once

#include "shell/services/mounted_store.h"
#include "shell/services/source_services.h"

class SourceProvider;

// What the source subsystem offers the others: the source store's calls, the source wizard and
// the text sheet. The store is the mounted `SourceProvider` (built with the root); while there is
// none, nothing is known and what would store something fails. Its changes are announced as
// the services' own.
class SourceServicesImpl : public SourceServices {
    Q_OBJECT
public:
    // The mounted store, or null; its changes are forwarded from now on.
    SourceProvider* store() const;
    // Forwards `store`'s changes (once per store).
    void attach(SourceProvider* store) const;

    QList<SourceModel> list() const override;
    bool isWhole() const override;
    std::optional<SourceModel> selectedAudioSource() const override;
    void setSelectedAudioSource(std::optional<SourceModel> source) override;
    std::optional<NotebookModel> currentNotebook() const override;
    QCoro::Task<SourceModel> updateLocal(SourceModel source) override;
    QCoro::Task<void> initAudioDir() override;
    QCoro::Task<void> init(bool fetch) override;
    QCoro::Task<void> start(NotebookModel notebook, bool fetch) override;
    QCoro::Task<SourceModel> add(SourceModel source) override;
    QCoro::Task<SourceModel> addToLocal(SourceModel source) override;
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override;
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override;

    // The source wizard (SourceUtils) and the creation by kind.
    QCoro::Task<std::optional<SourceModel>> beforeCreateSource(QWidget* context, CreateSourceRequest request) override;
    QCoro::Task<std::optional<SourceModel>> handleCreateSource(
        NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken) override;
    QString cacheKey(const SourceModel& source) const override;
    QCoro::Task<void> deleteLocalFile(SourceModel source) override;
    // The wizard's text sheet, for editing any text (a note's, for one).
    QCoro::Task<std::optional<QString>> showTextSheet(
        QWidget* context, QString title, QString text, int maxLength) override;

    QCoro::Task<void> fetchAudioTranscript(SourceModel source) override;
    bool isSync(const SourceModel& source) const override;
    QCoro::Task<void> fetchTextContent(SourceModel source) override;
    bool hasJobItem(const SourceModel& source) const override;
    bool isTranscribing(const SourceModel& source) const override;
    QString imageDisplayPath(const SourceImage& image) const override;
    bool isAudioFile(const QString& path) const override;
    bool isPdfFile(const QString& path) const override;
    QCoro::Task<void> processJob(SourceModel source) override;
    QString realtimeTranscriptShareId(const SourceModel& source) const override;
    void handleUpdateLiveTranscript(
        const SourceModel& source, const std::optional<QList<AudioTranscript>>& segments, bool isFinal) override;

private:
    MountedStore<SourceProvider> m_store;
};
