/*
 * Gives the output methods that are pure virtual in the class a fallback body. A subclass still
 * has to override each one and reaches these only by a qualified call. The actions complete
 * without touching the note or notebook; the two page builders return a titled placeholder.
 */
#include "shell/services/output_services.h"

#include "shell/services/service_placeholder_page.h"

#include <QWidget>

QCoro::Task<void> OutputServices::create(QWidget*, OutputKind, std::optional<NoteModel>, NotebookModel, OutputRequest)
{
    co_return;
}

QCoro::Task<void> OutputServices::refresh(QWidget*, NoteModel, bool)
{
    co_return;
}

QCoro::Task<void> OutputServices::checkLoading(QWidget*, QList<NoteModel>)
{
    co_return;
}

QCoro::Task<void> OutputServices::publish(QWidget*, NotebookModel, std::optional<OutputKind>)
{
    co_return;
}

// Until the outputs subsystem lands its pages, each shows the note's title.
QWidget* OutputServices::buildNotePage(OutputKind kind, const NoteModel& note)
{
    Q_UNUSED(kind);
    // No parent is passed, so the caller owns the page until it is put in a layout or given a
    // parent.
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}

QCoro::Task<bool> OutputServices::exportNote(QWidget*, OutputKind, NoteModel, QList<WOptionItem>, ExportChoice)
{
    // False is the answer for a kind without an export sheet; the choice handler is never called.
    co_return false;
}

QWidget* OutputServices::buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note)
{
    Q_UNUSED(brainrot);
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}
