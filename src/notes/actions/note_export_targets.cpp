#include "notes/actions/note_export_targets.h"

#include "data/extensions/note_model_extension.h"

namespace NME = NoteModelExtension;

QStringList noteExportTargets(const NoteModel& note)
{
    if (NME::isTodo(note))
        return { "email", "reminders", "notes", "pdf" };
    if (NME::isPodcast(note))
        return { "audio", "video" };
    if (NME::isBrainrot(note))
        return { "video" };
    return { "email", "notes", "pdf" };
}

QString noteExportTitleKey(const QString& target)
{
    // The audio target is titled as the podcast.
    return QStringLiteral("data.third_party_list.")
        + (target == QLatin1String("audio") ? QStringLiteral("podcast") : target);
}

QString noteExportName(const std::optional<NotebookModel>& notebook, const NoteModel& note)
{
    const QString notebookTitle = notebook ? notebook->title.value_or(QString()).trimmed() : QString();
    const QString noteTitle = NME::detailsDisplayTitle(note);
    return notebookTitle.isEmpty() ? noteTitle : notebookTitle + QStringLiteral(" - ") + noteTitle;
}

QString noteExportPdfName(const std::optional<NotebookModel>& notebook, const NoteModel& note)
{
    const QString notebookTitle = notebook ? notebook->title.value_or(QString()) : QString();
    return notebookTitle + QStringLiteral(" - ") + NME::detailsDisplayTitle(note) + QStringLiteral(".pdf");
}
