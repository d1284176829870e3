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

#include <functional>
#include <optional>

// The payload of "OpenMacNotebook".
struct MacOpenNotebookEvent {
    NotebookModel notebook;
    std::optional<NoteModel> note;
    std::optional<bool> isCreate;
};

// The app's events. Those the signals carry reach every connected listener, synchronously, in
// the order they connected; a listener connects with itself as context and is let go when it is
// destroyed. The others still travel over the kit's bus: each key is two random characters drawn
// once per run (per key) followed by the event name; a subscription is registered under key +
// subscriber id, so one subscriber id holds at most one handler per event.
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

    // The key of a bus event's name ("OpenMacNotebook", "DeepLink", ...), drawn on first use.
    static QString key(const QString& eventName);

#define OSTREL_APP_EVENT(Name, Payload)                                                                  \
    static void emit##Name(const Payload& payload);                                                   \
    static void on##Name(const QString& subscriberId, std::function<void(const Payload&)> handler); \
    static void off##Name(const QString& subscriberId);

    OSTREL_APP_EVENT(OpenMacNotebook, MacOpenNotebookEvent)
    OSTREL_APP_EVENT(UpdateLiveTranscript, QList<AudioTranscript>)
    OSTREL_APP_EVENT(FinishTranscribe, SourceModel)
    OSTREL_APP_EVENT(DeepLink, QString)
    OSTREL_APP_EVENT(ShareMedia, ShareMediaData)
    OSTREL_APP_EVENT(WebpageNotebookCreation, nlohmann::ordered_json)
#undef OSTREL_APP_EVENT

    static void emitSync();
    static void onSync(const QString& subscriberId, std::function<void()> handler);
    static void offSync(const QString& subscriberId);

signals:
    void addedNotebook(const NotebookModel& notebook);
    void addedNote(const NoteModel& note);
    void initializedNotes(const QList<NoteModel>& notes);
    void updatedNotebookTitle(const NotebookModel& notebook);

private:
    WEventEmitterExtension() = default;
};
