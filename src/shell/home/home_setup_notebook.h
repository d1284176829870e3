#pragma once

#include "data/models/chat_record_model.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcorotask.h>

// The sample notebook a new account finds in its empty library: an introduction recording with
// its transcript, two summaries, a custom note, a quiz, flash cards and one chat exchange, all
// kept on this device only and written in the user's language at the moment of creation.
class HomeSetupNotebook {
public:
    // Pauses between the stored records, on the kit clock.
    static constexpr int kStepPauseMs = 50;
    static constexpr int kSettlePauseMs = 600;
    // The sample notes are this far apart, the oldest first.
    static constexpr qint64 kNoteSpacingMs = 100000;
    static constexpr qint64 kAudioSeconds = 258;
    // The `stat` that marks the sample's source.
    static constexpr qint64 kSourceStat = -4;

    // Makes the sample unless this device or this account already made one, or the library
    // holds a local or sample notebook; then it mends an existing sample instead. A failure ends
    // it, keeping what was written and setting no flag.
    static QCoro::Task<void> run();
    // Gives a sample source made without a web host (or with bare paths) the addresses of its
    // audio and transcript once the deployment names a web host.
    static QCoro::Task<void> mend();

    // Whether the sample is due: no "has_setup" preference, an account status under 2, and no
    // local or negative-`stat` notebook in the library.
    static bool isDue();

    // The records, built at `nowMs`; the source and notes take their notebook's id when stored.
    static NotebookModel notebook(qint64 nowMs);
    static SourceModel source(qint64 nid, qint64 nowMs);
    // In the order they are added: flash cards, quiz, note 3, note 1, note 0.
    static QList<NoteModel> notes(qint64 nid);
    static ChatRecordModel chat(qint64 nid, qint64 nowMs);
    // The transcript: nine segments [start second, text, speaker].
    static QString transcript();
    // The public addresses of the introduction audio and of its transcript as text, under the
    // deployment's web host; none without a web host.
    static std::optional<QString> audioUrl();
    static std::optional<QString> transcriptUrl();
    // An absolute http(s) address with a host.
    static bool isUsableAddress(const std::optional<QString>& address);
    static bool isSampleSource(const SourceModel& source);
};
