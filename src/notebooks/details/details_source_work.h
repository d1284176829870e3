#pragma once

#include "data/models/source_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

struct DetailsState;

// The background work the notebook page resumes for the notebook's sources: server
// transcriptions, transcripts to fetch, audio to upload, backups to remove and transcripts to
// sync. It reads the page's state and changes none of it.
class DetailsSourceWork : public QObject {
    Q_OBJECT
public:
    DetailsSourceWork(const DetailsState& state, QObject* parent);

    // The notebook's sources in the source store.
    QList<SourceModel> sources() const;
    bool isSyncing() const { return *m_syncing; }

    QCoro::Task<void> initTranscribe();
    QCoro::Task<void> fetchTranscript();
    void initAudio();
    QCoro::Task<void> removeBackupIfNeed();
    QCoro::Task<void> syncSource();

    // The gate before chat and note creation: false while the first source's transcription
    // failed or runs (with its warning over `context`), or while its live transcript is not
    // uploaded yet (the warning, then the upload starts).
    QCoro::Task<bool> beforeChat(QPointer<QWidget> context);

private:
    const DetailsState& m_state;
    std::shared_ptr<bool> m_syncing;
};
