/*
 * Decides which export targets a note offers, which message titles each target, and what the
 * exported file is called. The functions keep no state of their own apart from one constant title
 * table. The target strings link the first two: each one that the list function returns has an
 * entry in the table, so a new target needs adding in both places.
 */
#include "notes/actions/note_export_targets.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"

#include <QHash>

namespace NME = NoteModelExtension;

// The first kind that matches wins, so the order of the checks matters for a note that would pass
// more than one.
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

// A target that is not in the table gives an empty key.
QLatin1StringView noteExportTitleKey(const QString& target)
{
    // The audio target is titled as the podcast.
    static const QHash<QString, QLatin1StringView> titles {
        { QStringLiteral("email"), Msg::dataThirdPartyListEmail },
        { QStringLiteral("reminders"), Msg::dataThirdPartyListReminders },
        { QStringLiteral("notes"), Msg::dataThirdPartyListNotes },
        { QStringLiteral("pdf"), Msg::dataThirdPartyListPdf },
        { QStringLiteral("audio"), Msg::dataThirdPartyListPodcast },
        { QStringLiteral("video"), Msg::dataThirdPartyListVideo },
    };
    return titles.value(target);
}

// A notebook title of spaces alone counts as none. "Biology " and "Cells" give "Biology - Cells",
// while a blank title gives just "Cells".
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
