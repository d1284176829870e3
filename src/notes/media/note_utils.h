#pragma once

#include "data/models/note_model.h"

#include <QWidget>

#include <qcorotask.h>

// The operations on notes made by long server jobs: podcasts and short videos.
class NoteUtils {
public:
    // Fetch the job's note and, once it is no longer "loading", replace the stored note with it.
    // One refresh per note at a time: a second start while one runs returns at once. Failures
    // show a toast only with `showLoading`.
    static QCoro::Task<void> handleRefreshPodcast(QWidget* context, NoteModel note, bool showLoading = false);
    static QCoro::Task<void> handleRefreshBrainrot(QWidget* context, NoteModel note, bool showLoading = false);
    // Saves a finished short video to the photo library.
    static QCoro::Task<void> handleBrainrotDownload(BrainrotModel brainrot);
    // Shares the video's web link when the note has one.
    static QCoro::Task<void> handleBrainrotShare(BrainrotModel brainrot, NoteModel note);
};
