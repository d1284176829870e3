#include "outputs/outputs_services_impl.h"

#include "data/extensions/note_model_extension.h"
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
