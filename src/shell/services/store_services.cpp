/*
 * Gives the source and folder interfaces the behaviour they can build from their own data and
 * virtual methods, without a store.
 */
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "shell/services/folder_services.h"
#include "shell/services/source_services.h"

#include <QStringList>

QString SourceServices::lazyScript(const SourceModel& source) const
{
    if (source.script && !source.script->trimmed().isEmpty())
        return *source.script;
    // Audio and video links skip their content and go on to the transcript segments. A segment
    // without text still adds an empty line; only the outer ones are trimmed away.
    if (!NoteSourceModelExtension::isAudio(source) && !NoteSourceModelExtension::isYoutube(source))
        return source.content.value_or(QString());
    QStringList lines;
    for (const AudioTranscript& segment : NoteSourceModelExtension::lazyAudioTranscripts(source))
        lines.append(segment.content.value_or(QString()));
    return lines.join(QLatin1Char('\n')).trimmed();
}

void FolderServices::runRowAction(QWidget* context, const QString& action, const FolderModel& folder)
{
    // Each operation is spawned, so the caller returns without its result; an action other than
    // these two does nothing.
    if (action == QLatin1String("edit"))
        spawn(rename(context, folder), QStringLiteral("FolderServices.rename"));
    else if (action == QLatin1String("delete"))
        spawn(remove(context, folder), QStringLiteral("FolderServices.remove"));
}
