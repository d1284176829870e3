/*
 * Opens the template sheet for the note generation services and completes once it has closed.
 */
#include "notes/create/note_generation_services.h"
#include "notes/templates/template_sheet.h"

QCoro::Task<void> NoteGenerationServices::showTemplateSheet(QWidget* context, TemplateResultHandler onResult)
{
    QCoro::Task<void> shown = TemplateSheet::show(context, std::move(onResult));
    co_await shown;
}
