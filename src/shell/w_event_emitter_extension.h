#pragma once

#include "data/models/audio_transcript.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "shell/share_media_data.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The payload of "OpenMacNotebook".
struct MacOpenNotebookEvent {
    NotebookModel notebook;
    std::optional<NoteModel> note;
    std::optional<bool> isCreate;
};

// The app's typed events over the kit's bus. Each key is two random characters drawn once per
// run (per key) followed by the event name; a subscription is registered under key + subscriber
// id, so one subscriber id holds at most one handler per event.
class WEventEmitterExtension {
public:
    // The key of an event name ("OpenMacNotebook", "NotebookAdded", ...), drawn on first use.
    static QString key(const QString& eventName);

#define OSTREL_APP_EVENT(Name, Payload)                                                                  \
    static void emit##Name(const Payload& payload);                                                   \
    static void on##Name(const QString& subscriberId, std::function<void(const Payload&)> handler); \
    static void off##Name(const QString& subscriberId);

    OSTREL_APP_EVENT(OpenMacNotebook, MacOpenNotebookEvent)
    OSTREL_APP_EVENT(AddedNotebook, NotebookModel)
    OSTREL_APP_EVENT(AddedNote, NoteModel)
    OSTREL_APP_EVENT(InitializedNotes, QList<NoteModel>)
    OSTREL_APP_EVENT(UpdateLiveTranscript, QList<AudioTranscript>)
    OSTREL_APP_EVENT(FinishTranscribe, SourceModel)
    OSTREL_APP_EVENT(UpdateNotebookTitle, NotebookModel)
    OSTREL_APP_EVENT(DeepLink, QString)
    OSTREL_APP_EVENT(ShareMedia, ShareMediaData)
    OSTREL_APP_EVENT(WebpageNotebookCreation, nlohmann::ordered_json)
#undef OSTREL_APP_EVENT

    static void emitSync();
    static void onSync(const QString& subscriberId, std::function<void()> handler);
    static void offSync(const QString& subscriberId);
};
