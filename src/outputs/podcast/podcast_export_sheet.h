#pragma once

#include "outputs/export_target_sheet.h"

// The export sheet of a podcast note: the note's web-share card, one tile per target with a link
// and a download button, and a banner explaining the exports until it is closed.
class PodcastExportSheet : public ExportTargetSheet {
    Q_OBJECT
public:
    PodcastExportSheet(NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent = nullptr);
};
