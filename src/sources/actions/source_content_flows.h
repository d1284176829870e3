#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <qcorotask.h>

class QWidget;

// The actions on a source's content as awaitable flows; SourceContentActions starts them. Each
// shows its own sheet, overlays and toasts. A context that has left the view tree is replaced by
// the navigator's.
class SourceContentFlows {
public:
    // Temporary files are removed this long after the share sheet took them.
    static constexpr int kConvertedAudioLifeMs = 4000;
    static constexpr int kSharedPdfLifeMs = 2000;
    // The wait after emptying the download folder, before it is made again.
    static constexpr int kFolderRecreateDelayMs = 16;
    static constexpr int kImageShareErrorMs = 5000;

    // The text sheet of an editable text source; ends when the sheet closes. Other sources:
    // nothing.
    static QCoro::Task<void> editSourceContent(QWidget* context, SourceModel source);
    // The playable audio as a file (downloaded into <temporary>/"source_audios", converted to
    // M4A when it is not) through the share sheet. Share-sheet failures pass on.
    static QCoro::Task<void> shareSourceAudio(SourceModel source);
    // The images, the PDF file, or the copy text of the store's newest copy.
    static QCoro::Task<void> shareSourceContent(
        QWidget* context, SourceModel source, NotebookModel notebook, bool withTimestamp, bool withWatermark);
    // The copy text of the store's newest copy, with its HTML form, to the clipboard.
    static QCoro::Task<void> copySourceContent(
        QWidget* context, SourceModel source, bool withTimestamp, bool withWatermark);

    // <temporary>/"source_audios".
    static QString downloadFolder();
};
