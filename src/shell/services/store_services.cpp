#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "shell/services/chat_services.h"
#include "shell/services/export_services.h"
#include "shell/services/folder_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"

#include <QStringList>

// The bare defaults until the notebook and source subsystems install their services: nothing is
// read, fetched or stored; what would have to store something fails cleanly.

QCoro::Task<void> NotebookServices::init(bool fetch)
{
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<NotebookModel> NotebookServices::add(NotebookModel notebook, WCancelTokenPtr cancelToken)
{
    Q_UNUSED(notebook);
    Q_UNUSED(cancelToken);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing notebooks is not available."));
    co_return NotebookModel();
}

QCoro::Task<NotebookModel> NotebookServices::addToLocal(NotebookModel notebook)
{
    Q_UNUSED(notebook);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing notebooks is not available."));
    co_return NotebookModel();
}

QCoro::Task<void> NotebookServices::remove(NotebookModel notebook, bool wait)
{
    Q_UNUSED(notebook);
    Q_UNUSED(wait);
    co_return;
}

std::optional<NotebookModel> NotebookServices::getBySource(const SourceModel& source) const
{
    if (!source.nid)
        return std::nullopt;
    for (const NotebookModel& notebook : list()) {
        if (notebook.id == source.nid)
            return notebook;
    }
    return std::nullopt;
}

QCoro::Task<NotebookModel> NotebookServices::partialUpdate(
    NotebookModel notebook, nlohmann::ordered_json changes, NotebookUpdateOptions options)
{
    Q_UNUSED(notebook);
    Q_UNUSED(changes);
    Q_UNUSED(options);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing notebooks is not available."));
    co_return NotebookModel();
}

std::shared_ptr<NotebookServices> ServiceDefault<NotebookServices>::makeDefault()
{
    return std::make_shared<NotebookServices>();
}

QCoro::Task<void> SourceServices::initAudioDir()
{
    co_return;
}

QCoro::Task<void> SourceServices::init(bool fetch)
{
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<void> SourceServices::start(NotebookModel notebook, bool fetch)
{
    Q_UNUSED(notebook);
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<SourceModel> SourceServices::add(SourceModel source)
{
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing sources is not available."));
    co_return SourceModel();
}

QCoro::Task<SourceModel> SourceServices::addToLocal(SourceModel source)
{
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing sources is not available."));
    co_return SourceModel();
}

QCoro::Task<SourceModel> SourceServices::updateLocal(SourceModel source)
{
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing sources is not available."));
    co_return SourceModel();
}

std::shared_ptr<SourceServices> ServiceDefault<SourceServices>::makeDefault()
{
    return std::make_shared<SourceServices>();
}

QCoro::Task<std::optional<SourceModel>> SourceServices::beforeCreateSource(
    QWidget* context, CreateSourceRequest request)
{
    Q_UNUSED(context);
    Q_UNUSED(request);
    co_return std::nullopt;
}

QCoro::Task<std::optional<SourceModel>> SourceServices::handleCreateSource(
    NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken)
{
    Q_UNUSED(notebook);
    Q_UNUSED(onDevice);
    Q_UNUSED(cancelToken);
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), wTr(Msg::handlersNoteSourceFailedToCreateSourceUnknownType));
}

QString SourceServices::cacheKey(const SourceModel& source) const
{
    return QStringLiteral("source_") + source.type.value_or(QStringLiteral("null")) + QLatin1Char('_')
        + (source.nid ? QString::number(*source.nid) : QStringLiteral("null"));
}

QCoro::Task<void> SourceServices::deleteLocalFile(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

QCoro::Task<std::optional<QString>> SourceServices::showTextSheet(
    QWidget* context, QString title, QString text, int maxLength)
{
    Q_UNUSED(context);
    Q_UNUSED(title);
    Q_UNUSED(text);
    Q_UNUSED(maxLength);
    throw WException(QStringLiteral("error"), QStringLiteral("The text editor is not available."));
    co_return std::nullopt;
}

QString SourceServices::lazyScript(const SourceModel& source) const
{
    if (source.script && !source.script->trimmed().isEmpty())
        return *source.script;
    if (!NoteSourceModelExtension::isAudio(source) && !NoteSourceModelExtension::isYoutube(source))
        return source.content.value_or(QString());
    QStringList lines;
    for (const AudioTranscript& segment : NoteSourceModelExtension::lazyAudioTranscripts(source))
        lines.append(segment.content.value_or(QString()));
    return lines.join(QLatin1Char('\n')).trimmed();
}

QCoro::Task<void> SourceServices::fetchAudioTranscript(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

QCoro::Task<void> SourceServices::fetchTextContent(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

QCoro::Task<void> SourceServices::processJob(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

QCoro::Task<void> FolderServices::init()
{
    co_return;
}

QCoro::Task<void> FolderServices::syncFolderWithRemote()
{
    co_return;
}

QCoro::Task<void> FolderServices::add(QWidget* context)
{
    Q_UNUSED(context);
    co_return;
}

QCoro::Task<void> FolderServices::rename(QWidget* context, FolderModel folder)
{
    Q_UNUSED(context);
    Q_UNUSED(folder);
    co_return;
}

QCoro::Task<void> FolderServices::remove(QWidget* context, FolderModel folder)
{
    Q_UNUSED(context);
    Q_UNUSED(folder);
    co_return;
}

void FolderServices::runRowAction(QWidget* context, const QString& action, const FolderModel& folder)
{
    if (action == QLatin1String("edit"))
        spawn(rename(context, folder), QStringLiteral("FolderServices.rename"));
    else if (action == QLatin1String("delete"))
        spawn(remove(context, folder), QStringLiteral("FolderServices.remove"));
}

QCoro::Task<std::optional<FolderChoice>> FolderServices::pickFolder(QWidget* context, std::optional<qint64> current)
{
    Q_UNUSED(context);
    Q_UNUSED(current);
    co_return std::nullopt;
}

QCoro::Task<std::optional<PublishProfileModel>> ExportServices::initPublishProfile()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<PublishProfileModel>> ExportServices::getPublishProfile()
{
    co_return std::nullopt;
}

QCoro::Task<ChatRecordModel> ChatServices::addChatRecord(ChatRecordModel record, NotebookModel notebook)
{
    Q_UNUSED(record);
    Q_UNUSED(notebook);
    throw WException(QStringLiteral("error"), QStringLiteral("chat is not available"));
    co_return {};
}

QCoro::Task<void> ChatServices::nothingToDelete()
{
    co_return;
}

QCoro::Task<QString> ChatServices::addReminders(QString /*exportKey*/, QList<TodoModel> /*items*/)
{
    return remindersUnavailable();
}

QCoro::Task<QString> ChatServices::remindersUnavailable()
{
    throw WException(QStringLiteral("error"), QStringLiteral("Reminders are not available."));
    co_return {};
}
