#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

// The short video's local copy, saved and shared.
class NoteUtils {
public:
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
    // The success a video saved to the photo library ends with: the folder it went to (`saved`, as
    // the library reports it; the library's folder for `file` when it reports none).
    static void showVideoSaved(const QString& file, const std::optional<QString>& saved);

    // The temporary "brainrot" folder and the short video's file in it (BrainrotModelExtension).
    static QString brainrotStorageDir();
    static QString brainrotLocalFilePath(const BrainrotModel& brainrot);
    // Lets the next download clear the folder again, as at start.
    static void resetBrainrotCleanUpForTests();
};
