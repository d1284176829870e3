/*
 * Routes each service call to the road, page or sheet of the kind concerned. Most calls only
 * choose a target, by the given kind or by the note's own type, move the arguments on and return
 * the task they get. Kinds with nothing to do still answer with a task, so callers can await the
 * result without checking the kind first. Both export sheets go through one helper, which wires
 * the choice callback, shows the sheet and waits for it to close.
 */
#include "outputs/outputs_services_impl.h"

#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "outputs/brainrot/brainrot_data.h"
#include "outputs/brainrot/brainrot_export_sheet.h"
#include "outputs/brainrot/brainrot_preview_dialog.h"
#include "outputs/brainrot/brainrot_road.h"
#include "outputs/podcast/podcast_data.h"
#include "outputs/podcast/podcast_export_sheet.h"
#include "outputs/podcast/podcast_page.h"
#include "outputs/podcast/podcast_road.h"
#include "outputs/publish/publish_road.h"
#include "outputs/study/study_road.h"

#include <QPointer>
#include <QVariant>

namespace NME = NoteModelExtension;

namespace {

// Ends in true however the sheet closes: the closing value is dropped, because choices are
// reported through onSelect while the sheet is open.
QCoro::Task<bool> showExportSheet(QWidget* context, ExportTargetSheet* sheet, OutputServices::ExportChoice onSelect)
{
    // The sheets arrive with an empty callback, since the real one needs the sheet itself to read
    // its note. It is guarded because the callback is stored in the sheet and must not keep a bare
    // pointer to it.
    QPointer<ExportTargetSheet> view(sheet);
    // The note the card may have changed goes with every choice.
    sheet->setOnSelect(
        [view, onSelect = std::move(onSelect)](const WOptionItem& target, const std::optional<QString>& sub) {
            if (view && onSelect)
                onSelect(target.id, sub, view->note());
        });
    QCoro::Task<std::optional<QVariant>> closing = WNavigatorUtils::showModalBottomSheet(context, sheet,
        WNavigatorUtils::SheetOptions { .barrierColor = myColorTheme().shareSheetBarrierColor().toQColor() });
    co_await std::move(closing);
    co_return true;
}

// A kind without a road of its own here, or a note with no job to ask for.
QCoro::Task<void> nothingToDo()
{
    // The bare co_return is what makes this a coroutine and gives the caller a task to await.
    co_return;
}

// A kind whose notes have no export sheet.
QCoro::Task<bool> noSheet()
{
    co_return false;
}

} // namespace

// This is not a coroutine itself: the road's task goes straight to the caller. A missing note
// becomes a default-made one. The notebook is used only for podcasts and short videos, the request
// only for quizzes and flash cards.
QCoro::Task<void> OutputServicesImpl::create(
    QWidget* page, OutputKind kind, std::optional<NoteModel> note, NotebookModel notebook, OutputRequest request)
{
    switch (kind) {
    case OutputKind::podcast:
        return PodcastRoad::create(page, note.value_or(NoteModel()), std::move(notebook));
    case OutputKind::brainrot:
        return BrainrotRoad::create(page, note.value_or(NoteModel()), std::move(notebook));
    case OutputKind::quiz:
    case OutputKind::flash:
        return StudyRoad::create(page, kind, note.value_or(NoteModel()), std::move(request));
    default:
        return nothingToDo();
    }
}

QCoro::Task<void> OutputServicesImpl::refresh(QWidget* context, NoteModel note, bool showLoading)
{
    // The podcast test comes first, so a note that passed both tests would go to the podcast road.
    if (NME::isPodcast(note))
        return PodcastRoad::refresh(context, std::move(note), showLoading);
    if (NME::isBrainrot(note))
        return BrainrotRoad::refresh(context, std::move(note), showLoading);
    return nothingToDo();
}

QCoro::Task<void> OutputServicesImpl::checkLoading(QWidget* context, QList<NoteModel> notes)
{
    // The whole list goes to the podcast road, whatever kinds of notes it holds.
    return PodcastRoad::checkLoading(context, std::move(notes));
}

QCoro::Task<void> OutputServicesImpl::publish(QWidget* page, NotebookModel notebook, std::optional<OutputKind> kind)
{
    return PublishRoad::publish(page, std::move(notebook), kind);
}

QList<WOptionItem> OutputServicesImpl::brainrotOptions() const
{
    return BrainrotData::instance().options();
}

QString OutputServicesImpl::speakerDisplayName(const PodcastItem& item) const
{
    return PodcastData::instance().speakerDisplayName(item);
}

// Callers have to check for null, which is the answer for kinds without a page. The podcast page
// is made without a parent, so the caller has to take it over.
QWidget* OutputServicesImpl::buildNotePage(OutputKind kind, const NoteModel& note)
{
    switch (kind) {
    case OutputKind::quiz:
    case OutputKind::flash:
        return StudyRoad::buildPage(kind, note);
    case OutputKind::podcast:
        return new PodcastPage(note);
    default:
        // The other kinds have no page of a note: publishing opens theirs.
        return nullptr;
    }
}

// The result tells whether the kind has an export sheet, not whether something was exported:
// podcast and short video end in true even when the sheet is dismissed, the other kinds in false.
QCoro::Task<bool> OutputServicesImpl::exportNote(
    QWidget* context, OutputKind kind, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect)
{
    switch (kind) {
    case OutputKind::podcast:
        return showExportSheet(
            context, new PodcastExportSheet(std::move(note), std::move(targets), {}), std::move(onSelect));
    case OutputKind::brainrot:
        return showExportSheet(
            context, new BrainrotExportSheet(std::move(note), std::move(targets), {}), std::move(onSelect));
    default:
        return noSheet();
    }
}

QWidget* OutputServicesImpl::buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note)
{
    // Made without a parent, so whoever shows the dialog has to take ownership.
    return new BrainrotPreviewDialog(brainrot, note);
}
