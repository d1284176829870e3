/*
 * Builds the share sheets and shows them as modal bottom sheets. The three notebook and transcript
 * openers create their sheet and pass it to one common function, so they look alike and finish
 * only when the sheet closes. The live sheet is merely built, and its caller has to show it.
 */
#include "export/share/share_sheet_openers.h"

#include "export/share/notebook_share_sheet.h"
#include "export/share/transcript_share_sheet.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_keys.h"

namespace ShareSheetOpeners {

QWidget* appContext()
{
    return WKeys::instance().navigatorKey.currentWidget();
}

QCoro::Task<void> showShareSheet(QWidget* context, QWidget* sheet)
{
    WNavigatorUtils::SheetOptions options;
    // Read at each opening, so the barrier follows the theme in force at that moment.
    options.barrierColor = myColorTheme().shareSheetBarrierColor().toQColor();
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showModalBottomSheet(context, sheet, options);
    // The value the sheet closes with is discarded; callers learn only that it has closed.
    co_await std::move(closed);
}

QCoro::Task<void> showNotebookShareSheet(QWidget* context, NotebookModel notebook, std::optional<SourceModel> source)
{
    QCoro::Task<void> shown = showShareSheet(context, new NotebookShareSheet(std::move(notebook), std::move(source)));
    co_await std::move(shown);
}

QCoro::Task<void> showFullNotebookShareSheet(QWidget* context, NotebookModel notebook, SourceModel source)
{
    QCoro::Task<void> shown = showShareSheet(context, new NotebookShareSheet2(std::move(notebook), std::move(source)));
    co_await std::move(shown);
}

QCoro::Task<void> showTranscriptShareSheet(QWidget* context, NotebookModel notebook, SourceModel source)
{
    QCoro::Task<void> shown = showShareSheet(context, new TranscriptShareSheet(std::move(notebook), std::move(source)));
    co_await std::move(shown);
}

QWidget* buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent)
{
    return new LiveTranscriptShareSheet(source, parent);
}

} // namespace ShareSheetOpeners
