#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

// The operations on notes made by long server jobs: podcasts and short videos.
class NoteUtils {
public:
    // Event name the notebook page listens to, emitted by exact name with the stored note.
    static const QString eNoteRefreshBrainrot;

    // The podcast's road belongs to the outputs: these hand the note to it.
    static QCoro::Task<void> _handleCreatePodcast(
        QWidget* context, QString actionId, NoteModel note, NotebookModel notebook);
    // Asks for the short-video options, stores the note as "loading" on the server, then starts
    // the job for it under a cancellable overlay. A cancel or a failed job request deletes the
    // note again, so nothing is left polling for ever.
    static QCoro::Task<void> _handleCreateBrainrot(
        QWidget* context, QString actionId, NoteModel note, NotebookModel notebook);

    static QCoro::Task<void> handleRefreshPodcast(QWidget* context, NoteModel note, bool showLoading = false);
    // Fetch the job's note and, once it is no longer "loading", replace the stored note with it.
    // One refresh per note at a time: a second start while one runs returns at once. Failures
    // show a toast only with `showLoading`.
    static QCoro::Task<void> handleRefreshBrainrot(QWidget* context, NoteModel note, bool showLoading = false);

    // The short video's local copy: the one already downloaded, else downloaded now under the
    // progress overlay; none (after a toast) when that fails.
    static QCoro::Task<std::optional<QString>> _brainrotDownload(BrainrotModel brainrot);
    // Saves a finished short video of `note` to the photo library, named after the open notebook
    // and the note.
    static QCoro::Task<void> handleBrainrotDownload(BrainrotModel brainrot, NoteModel note);
    // Shares the video's web link when the note has one, else the video file under the same name.
    static QCoro::Task<void> handleBrainrotShare(BrainrotModel brainrot, NoteModel note);
    // What a saved or shared short video of `note` is called, without extension.
    static QString brainrotExportName(const NoteModel& note);

    // The temporary "brainrot" folder and the short video's file in it (BrainrotModelExtension).
    static QString brainrotStorageDir();
    static QString brainrotLocalFilePath(const BrainrotModel& brainrot);
    // Lets the next download clear the folder again, as at start.
    static void resetBrainrotCleanUpForTests();
};
