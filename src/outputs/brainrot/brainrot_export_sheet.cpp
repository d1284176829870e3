/*
 * Gives the shared export sheet the look it has for short videos; the rest of its behaviour comes
 * from the base class.
 */
#include "outputs/brainrot/brainrot_export_sheet.h"

#include "kit/theme/w_theme_context.h"

namespace {

// Icon-coloured buttons, their row dimmed as a whole.
ExportTargetSheetStyle brainrotExportSheetStyle()
{
    // The theme is read when the style is built, so the icon colour passed on is the one in force
    // at construction.
    return { .name = QStringLiteral("BrainrotExportSheet"),
        .iconSize = 20,
        .iconColor = myColorTheme().icon,
        .downloadSymbol = QStringLiteral("square.and.arrow.down"),
        .buttonGap = 14,
        .buttonRowHeight = 36,
        .dimButtonRow = true,
        .footerGap = 12 };
}

} // namespace

BrainrotExportSheet::BrainrotExportSheet(NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent)
    : ExportTargetSheet(brainrotExportSheetStyle(), std::move(note), std::move(targets), std::move(onSelect), parent)
{ }
