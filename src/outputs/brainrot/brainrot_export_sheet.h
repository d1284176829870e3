#pragma once

#include "outputs/export_target_sheet.h"

// The export sheet of a short-video note: the note's web-share card, then one choice per export
// target with a link and a download button, and the export banner until it is closed.
class BrainrotExportSheet : public ExportTargetSheet {
    Q_OBJECT
public:
    BrainrotExportSheet(NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent = nullptr);
};
