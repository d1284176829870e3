#include "outputs/outputs_services_impl.h"

#include "data/extensions/note_model_extension.h"
#include "outputs/slides/blog_config_sheet.h"
#include "outputs/slides/outline_sheets.h"
#include "outputs/slides/slide_config_sheet.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_custom_sheet.h"
#include "outputs/study/quiz_page.h"

namespace NME = NoteModelExtension;

QWidget* OutputServicesImpl::buildNotePage(const QString& kind, const NoteModel& note)
{
    NoteModel read = note;
    if (kind == QLatin1String("quiz"))
        return new QuizPage(note, NME::lazyQuizList(read));
    if (kind == QLatin1String("flash"))
        return new FlashPage(note, NME::lazyFlashList(read));
    return OutputServices::buildNotePage(kind, note);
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
