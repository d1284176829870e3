#include "outputs/outputs_services_impl.h"

#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/brainrot/brainrot_data.h"
#include "outputs/brainrot/brainrot_export_sheet.h"
#include "outputs/brainrot/brainrot_preview_dialog.h"
#include "outputs/brainrot/brainrot_road.h"
#include "outputs/podcast/podcast_config_sheet.h"
#include "outputs/podcast/podcast_data.h"
#include "outputs/podcast/podcast_export_sheet.h"
#include "outputs/podcast/podcast_page.h"
#include "outputs/podcast/podcast_road.h"
#include "outputs/slides/blog_config_sheet.h"
#include "outputs/slides/outline_sheets.h"
#include "outputs/slides/slide_config_sheet.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_custom_sheet.h"
#include "outputs/study/quiz_page.h"

#include <QPointer>
#include <QVariant>

namespace NME = NoteModelExtension;

namespace {

QCoro::Task<bool> showExportSheet(QWidget* context, ExportTargetSheet* sheet, OutputServices::ExportChoice onSelect)
{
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
    co_return;
}

} // namespace

QCoro::Task<void> OutputServicesImpl::create(
    QWidget* page, OutputKind kind, std::optional<NoteModel> note, NotebookModel notebook)
{
    switch (kind) {
    case OutputKind::podcast:
        return PodcastRoad::create(page, note.value_or(NoteModel()), std::move(notebook));
    case OutputKind::brainrot:
        return BrainrotRoad::create(page, note.value_or(NoteModel()), std::move(notebook));
    default:
        return nothingToDo();
    }
}

QCoro::Task<void> OutputServicesImpl::refresh(QWidget* context, NoteModel note, bool showLoading)
{
    if (NME::isPodcast(note))
        return PodcastRoad::refresh(context, std::move(note), showLoading);
    if (NME::isBrainrot(note))
        return BrainrotRoad::refresh(context, std::move(note), showLoading);
    return nothingToDo();
}

QCoro::Task<void> OutputServicesImpl::checkLoading(QWidget* context, QList<NoteModel> notes)
{
    return PodcastRoad::checkLoading(context, std::move(notes));
}

QList<WOptionItem> OutputServicesImpl::brainrotOptions() const
{
    return BrainrotData::instance().options();
}

QString OutputServicesImpl::speakerDisplayName(const PodcastItem& item) const
{
    return PodcastData::instance().speakerDisplayName(item);
}

QCoro::Task<std::optional<OutputServices::Options>> OutputServicesImpl::showPodcastConfigSheet(
    QWidget* context, QString title)
{
    // Publishing names its sheet; note creation opens it untitled.
    const PodcastConfigMode mode = title.isEmpty() ? PodcastConfigMode::normal : PodcastConfigMode::simple;
    return PodcastConfigSheet::show(
        context, title.isEmpty() ? std::nullopt : std::optional<QString>(std::move(title)), mode);
}

QWidget* OutputServicesImpl::buildNotePage(const QString& kind, const NoteModel& note)
{
    NoteModel read = note;
    if (kind == QLatin1String("quiz"))
        return new QuizPage(note, NME::lazyQuizList(read));
    if (kind == QLatin1String("flash"))
        return new FlashPage(note, NME::lazyFlashList(read));
    // "podcast", the one kind left.
    return new PodcastPage(note);
}

QCoro::Task<std::optional<QuizCustomOptions>> OutputServicesImpl::showQuizCustomSheet(
    QWidget* context, QString type, std::optional<QString> language, std::optional<QString> input)
{
    return QuizCustomSheet::show(context, std::move(type), std::move(language), std::move(input));
}

QCoro::Task<std::optional<OutputServices::Options>> OutputServicesImpl::showSlideConfigSheet(
    QWidget* context, bool isInfographic)
{
    return SlideConfigSheet::show(context, isInfographic);
}

QCoro::Task<std::optional<OutputServices::Options>> OutputServicesImpl::showBlogConfigSheet(QWidget* context)
{
    return BlogConfigSheet::show(context);
}

QCoro::Task<std::optional<QString>> OutputServicesImpl::showOutlineListSheet(QWidget* context, QStringList outlineList)
{
    return OutlineListSheet::show(context, std::move(outlineList));
}

QCoro::Task<std::optional<QString>> OutputServicesImpl::showOutlineSheet(QWidget* context, QString outline)
{
    return OutlineSheet::show(context, std::move(outline));
}

QCoro::Task<bool> OutputServicesImpl::showPodcastExportSheet(
    QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect)
{
    return showExportSheet(
        context, new PodcastExportSheet(std::move(note), std::move(targets), {}), std::move(onSelect));
}

QCoro::Task<bool> OutputServicesImpl::showBrainrotExportSheet(
    QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect)
{
    return showExportSheet(
        context, new BrainrotExportSheet(std::move(note), std::move(targets), {}), std::move(onSelect));
}

QWidget* OutputServicesImpl::buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note)
{
    return new BrainrotPreviewDialog(brainrot, note);
}

QCoro::Task<std::optional<OutputServices::Options>> OutputServicesImpl::showBrainrotConfigSheet(QWidget* context)
{
    return BrainrotConfigSheet::show(context);
}
