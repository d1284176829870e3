/*
 * Gives the shared export sheet its podcast look and adds no behaviour of its own; the style is
 * built for each new sheet, so its icon colour comes from the theme current at that moment.
 */
#include "outputs/podcast/podcast_export_sheet.h"

#include "kit/theme/w_theme_context.h"

namespace {

// Light buttons, each faded by its own colour.
ExportTargetSheetStyle podcastExportSheetStyle()
{
    return { .name = QStringLiteral("PodcastExportSheet"),
        .iconSize = 18,
        .iconColor = myColorTheme().text.withOpacity(0.4),
        .downloadSymbol = QStringLiteral("arrow.down.to.line"),
        .buttonGap = 16,
        .footerGap = 20 };
}

} // namespace

PodcastExportSheet::PodcastExportSheet(NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent)
    : ExportTargetSheet(podcastExportSheetStyle(), std::move(note), std::move(targets), std::move(onSelect), parent)
{ }
