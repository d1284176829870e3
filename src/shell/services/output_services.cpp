#include "shell/services/output_services.h"

#include "shell/services/service_placeholder_page.h"

#include <QWidget>

// Until the outputs subsystem lands its pages, each shows the note's title.
QWidget* OutputServices::buildNotePage(const QString& kind, const NoteModel& note)
{
    Q_UNUSED(kind);
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}

QWidget* OutputServices::buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note)
{
    Q_UNUSED(brainrot);
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}

QCoro::Task<std::optional<QuizCustomOptions>> OutputServices::showQuizCustomSheet(
    QWidget* context, QString type, std::optional<QString> language, std::optional<QString> input)
{
    Q_UNUSED(context);
    Q_UNUSED(type);
    Q_UNUSED(language);
    Q_UNUSED(input);
    co_return std::nullopt;
}
