#pragma once

#include "data/models/audio_transcript.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "shell/share_media_data.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What a request to open a notebook page carries.
struct MacOpenNotebookEvent {
    NotebookModel notebook;
    std::optional<NoteModel> note;
    std::optional<bool> isCreate;
};

// The app's events, as signals of one object. Each reaches every connected listener synchronously,
// in the order they connected; a listener connects with itself as context and is let go when it is
// destroyed. The static emitX functions are what the announcing code calls.
class WEventEmitterExtension : public QObject {
    Q_OBJECT
public:
    static WEventEmitterExtension& instance();

    // A notebook the user made was stored.
    static void emitAddedNotebook(const NotebookModel& notebook) { emit instance().addedNotebook(notebook); }
    // A note the user asked for was stored and listed first.
    static void emitAddedNote(const NoteModel& note) { emit instance().addedNote(note); }
    // The notebook page's notes finished loading.
    static void emitInitializedNotes(const QList<NoteModel>& notes) { emit instance().initializedNotes(notes); }
    // The open notebook's title (or its words from the follow-up) changed.
    static void emitUpdateNotebookTitle(const NotebookModel& notebook)
    {
        emit instance().updatedNotebookTitle(notebook);
    }
    // A notebook's page is to open (with a note, or as a new notebook).
    static void emitOpenMacNotebook(const MacOpenNotebookEvent& event)
    {
        emit instance().openMacNotebookRequested(event);
    }
    // The recording's live transcript changed.
    static void emitUpdateLiveTranscript(const QList<AudioTranscript>& segments)
    {
        emit instance().updatedLiveTranscript(segments);
    }
    // A source's transcription finished and was stored.
    static void emitFinishTranscribe(const SourceModel& source) { emit instance().finishedTranscribe(source); }
    // A deep link asked for a kind of creation ("record", ...).
    static void emitDeepLink(const QString& kind) { emit instance().deepLinkOpened(kind); }
    // Media were shared into the app.
    static void emitShareMedia(const ShareMediaData& media) { emit instance().mediaShared(media); }
    // A web page is to become a notebook; the payload holds "type", "file" and "content".
    static void emitWebpageNotebookCreation(const nlohmann::ordered_json& payload)
    {
        emit instance().webpageNotebookRequested(payload);
    }
    // The library was synced with the server's; the home page loads it again.
    static void emitSync() { emit instance().syncRequested(); }

signals:
    void addedNotebook(const NotebookModel& notebook);
    void addedNote(const NoteModel& note);
    void initializedNotes(const QList<NoteModel>& notes);
    void updatedNotebookTitle(const NotebookModel& notebook);
    void openMacNotebookRequested(const MacOpenNotebookEvent& event);
    void updatedLiveTranscript(const QList<AudioTranscript>& segments);
    void finishedTranscribe(const SourceModel& source);
    void deepLinkOpened(const QString& kind);
    void mediaShared(const ShareMediaData& media);
    void webpageNotebookRequested(const nlohmann::ordered_json& payload);
    void syncRequested();

private:
    WEventEmitterExtension() = default;
};
