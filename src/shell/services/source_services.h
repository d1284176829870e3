#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

class QWidget;

// What the shell uses of the source store. The source subsystem answers through
// SourceServicesImpl over its store.
class SourceServices : public QObject {
    Q_OBJECT
public:
    virtual QList<SourceModel> list() const = 0;
    // Whether every stored source has been read: start-up reads a large library in steps once
    // its first frame is drawn, and announces a change when done.
    virtual bool isWhole() const = 0;
    // The source of the recording in progress, set by the recording flow.
    virtual std::optional<SourceModel> selectedAudioSource() const = 0;
    virtual void setSelectedAudioSource(std::optional<SourceModel> source) = 0;
    // The notebook the store is working in (the one a recording's source belongs to), or none.
    virtual std::optional<NotebookModel> currentNotebook() const = 0;
    // Stores a changed source on this device only and yields it.
    virtual QCoro::Task<SourceModel> updateLocal(SourceModel source) = 0;
    // Creates "audios" under the documents folder when missing.
    virtual QCoro::Task<void> initAudioDir() = 0;
    // Reads the "source" box; when it is empty and `fetch` is set, fetches the sources of all known
    // notebooks and stores them. Notifies.
    virtual QCoro::Task<void> init(bool fetch) = 0;
    // Makes the notebook current; with `fetch` and no local source, fetches its sources.
    virtual QCoro::Task<void> start(NotebookModel notebook, bool fetch) = 0;
    // A local source is only stored (id minus now in ms); others are created on the server first.
    virtual QCoro::Task<SourceModel> add(SourceModel source) = 0;
    // Stores a source the server already made (a recorded call's), replacing one with the same
    // key, without a server call. Notifies; yields the stored source.
    virtual QCoro::Task<SourceModel> addToLocal(SourceModel source) = 0;
    virtual QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const = 0;
    // The notebook's first source, or none.
    virtual std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const = 0;

    // --- What the home page's creation flows use.

    // Runs the input steps of a source kind ("media_" + type for shared-in media: the file,
    // files and content given replace asking) and yields a new, unstored source; none when the
    // user gave up.
    struct CreateSourceRequest {
        QString type;
        bool live = false;
        bool onDevice = false;
        std::optional<QString> file {};
        QStringList files {};
        std::optional<QString> content {};
    };
    virtual QCoro::Task<std::optional<SourceModel>> beforeCreateSource(QWidget* context, CreateSourceRequest request) = 0;
    // Creates the source for the notebook by its kind; the stored source, or none. A kind it does
    // not know fails with an "error".
    virtual QCoro::Task<std::optional<SourceModel>> handleCreateSource(
        NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken) = 0;
    // The local cache row of a source's text: "source_" + type + "_" + notebook id.
    virtual QString cacheKey(const SourceModel& source) const = 0;
    // Removes the local files (and cached content) of a source that was never created.
    virtual QCoro::Task<void> deleteLocalFile(SourceModel source) = 0;
    // The text sheet of the creation roads, also used to edit a note's text: the submitted text
    // (trimmed, not empty, at most `maxLength` long), or none when the sheet closed otherwise.
    virtual QCoro::Task<std::optional<QString>> showTextSheet(
        QWidget* context, QString title, QString text, int maxLength) = 0;

    // --- What the home page's background duties use.

    // The plain text of a source: its transcript for audio and video links, else its content.
    virtual QString lazyScript(const SourceModel& source) const;
    // Downloads a stored transcript (audio v2, "youtube2") or text content ("text2", "pdf2",
    // "web") that is not here yet; failures inside are dropped.
    virtual QCoro::Task<void> fetchAudioTranscript(SourceModel source) = 0;
    virtual QCoro::Task<void> fetchTextContent(SourceModel source) = 0;
    // Whether the server holds the source's finished content: every source but audio and video
    // links, and those whose payload says "is_sync".
    virtual bool isSync(const SourceModel& source) const = 0;
    // Whether the source has a server transcription to resume (`SourceJobItem.fromSource`).
    virtual bool hasJobItem(const SourceModel& source) const = 0;
    // Schedules the source's job and returns at once.
    virtual QCoro::Task<void> processJob(SourceModel source) = 0;
    // Whether the server (or the recorder) is still writing the source's transcript.
    virtual bool isTranscribing(const SourceModel& source) const = 0;
    // Whether a file's extension is one of the accepted audio (or PDF) kinds.
    virtual bool isAudioFile(const QString& path) const = 0;
    virtual bool isPdfFile(const QString& path) const = 0;
    // Where an image of an image source is shown from: its local file when it has one, else its
    // remote address.
    virtual QString imageDisplayPath(const SourceImage& image) const = 0;
    // The share id of a source's live transcript: the name of its published document.
    virtual QString realtimeTranscriptShareId(const SourceModel& source) const = 0;
    // Republishes a live transcript whose sharing is on (`segments` none: the source's own) and
    // returns at once.
    virtual void handleUpdateLiveTranscript(
        const SourceModel& source, const std::optional<QList<AudioTranscript>>& segments, bool isFinal) = 0;

signals:
    void changed();
};

