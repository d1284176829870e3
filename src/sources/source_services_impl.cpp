/*
 * Answers other subsystems' calls about sources by passing them to the mounted SourceProvider or
 * to the wizard, job and trait helpers. Calls that depend on the store ask store() for it each
 * time and allow for null. Without one, queries give empty answers, plain actions finish without
 * effect, and calls that should return a stored source fail. Calls that only inspect a source,
 * show a sheet or run the wizard do not ask for the store here.
 */
#include "sources/source_services_impl.h"

#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_keys.h"
#include "sources/files/file_utils.h"
#include "sources/files/source_files.h"
#include "sources/actions/live_transcript_publish.h"
#include "sources/job/source_job.h"
#include "sources/model/source_display_values.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/sheets/text_sheet.h"

#include <QPointer>
#include <QVariant>

#include <memory>

// The result can be null, and it belongs to its root rather than to this object, so fetch it per
// call instead of keeping it across a wait.
SourceProvider* SourceServicesImpl::store() const
{
    return m_store.find(this);
}

// The install step calls this as soon as it has built a store, so changes are forwarded even
// before anyone has asked for that store through store().
void SourceServicesImpl::attach(SourceProvider* store) const
{
    m_store.follow(this, store);
}

QList<SourceModel> SourceServicesImpl::list() const
{
    const SourceProvider* sources = store();
    return sources ? sources->list() : QList<SourceModel> {};
}

// Without a store there is nothing left to read, so the empty list that list() returns counts as
// complete.
bool SourceServicesImpl::isWhole() const
{
    const SourceProvider* sources = store();
    return !sources || sources->isWhole();
}

std::optional<SourceModel> SourceServicesImpl::selectedAudioSource() const
{
    const SourceProvider* sources = store();
    return sources ? sources->selectedAudioSource() : std::nullopt;
}

void SourceServicesImpl::setSelectedAudioSource(std::optional<SourceModel> source)
{
    if (SourceProvider* sources = store())
        sources->setSelectedAudioSource(std::move(source));
}

std::optional<NotebookModel> SourceServicesImpl::currentNotebook() const
{
    const SourceProvider* sources = store();
    return sources ? sources->currentNotebook() : std::nullopt;
}

// The caller expects a stored source back, so a missing store is a failure here, as in add() and
// addToLocal(). Calls without a result, such as init() and start(), pass as done instead.
QCoro::Task<SourceModel> SourceServicesImpl::updateLocal(SourceModel source)
{
    SourceProvider* sources = store();
    return sources ? sources->updateLocal(std::move(source)) : Unmounted::fails<SourceModel>(QStringLiteral("Storing sources is not available."));
}

QCoro::Task<void> SourceServicesImpl::initAudioDir()
{
    SourceProvider* sources = store();
    return sources ? sources->initAudioDir() : Unmounted::nothing();
}

QCoro::Task<void> SourceServicesImpl::init(bool fetch)
{
    SourceProvider* sources = store();
    return sources ? sources->init(fetch) : Unmounted::nothing();
}

QCoro::Task<void> SourceServicesImpl::start(NotebookModel notebook, bool fetch)
{
    SourceProvider* sources = store();
    return sources ? sources->start(std::move(notebook), fetch) : Unmounted::nothing();
}

QCoro::Task<SourceModel> SourceServicesImpl::add(SourceModel source)
{
    SourceProvider* sources = store();
    return sources ? sources->add(std::move(source)) : Unmounted::fails<SourceModel>(QStringLiteral("Storing sources is not available."));
}

QCoro::Task<SourceModel> SourceServicesImpl::addToLocal(SourceModel source)
{
    SourceProvider* sources = store();
    return sources ? sources->addToLocal(std::move(source)) : Unmounted::fails<SourceModel>(QStringLiteral("Storing sources is not available."));
}

QList<SourceModel> SourceServicesImpl::getSourcesByNotebook(const NotebookModel& notebook) const
{
    const SourceProvider* sources = store();
    return sources ? sources->getSourcesByNotebook(notebook) : QList<SourceModel> {};
}

std::optional<SourceModel> SourceServicesImpl::getSourceByNotebook(const NotebookModel& notebook) const
{
    const SourceProvider* sources = store();
    return sources ? sources->getSourceByNotebook(notebook) : std::nullopt;
}

// Only the content and file fields are moved out of the request; type, live and onDevice are still
// read from it afterwards, which is fine because they are separate members.
QCoro::Task<std::optional<SourceModel>> SourceServicesImpl::beforeCreateSource(
    QWidget* context, CreateSourceRequest request)
{
    SourceCreateInputs inputs;
    inputs.content = std::move(request.content);
    inputs.file = std::move(request.file);
    inputs.files = std::move(request.files);
    // The task gets a name first, so the temporaries among its arguments are gone before the
    // co_await.
    QCoro::Task<std::optional<SourceModel>> wizard
        = SourceUtils::beforeCreateSource(context, request.type, request.live, request.onDevice, std::move(inputs));
    co_return co_await wizard;
}

QCoro::Task<std::optional<SourceModel>> SourceServicesImpl::handleCreateSource(
    NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken)
{
    QCoro::Task<std::optional<SourceModel>> creating
        = SourceUtils::handleCreateSource(std::move(notebook), std::move(source), onDevice, std::move(cancelToken));
    co_return co_await creating;
}

QString SourceServicesImpl::cacheKey(const SourceModel& source) const
{
    return SourceTraits::cacheKey(source);
}

// The file belongs to the store's records, so without a store it is left alone, even though the
// helper itself does not take the store.
QCoro::Task<void> SourceServicesImpl::deleteLocalFile(SourceModel source)
{
    return store() ? SourceTraits::deleteLocalFile(std::move(source)) : Unmounted::nothing();
}

// The answer travels through shared state instead of the route's result: onSubmit writes it and
// pops the sheet, the wait below ends, and the text is read. Closing without submitting leaves
// nullopt, while submitting an emptied field gives an empty string, so callers can tell the two
// apart.
QCoro::Task<std::optional<QString>> SourceServicesImpl::showTextSheet(
    QWidget* context, QString title, QString text, int maxLength)
{
    // Callback and coroutine share ownership, so the value stays valid whichever of them is
    // destroyed first.
    auto answer = std::make_shared<std::optional<QString>>();
    // The callback needs the sheet, which does not exist until its options are complete. It
    // therefore captures an empty holder that is filled right after construction. The QPointer
    // inside turns null with the sheet, and then nothing is popped.
    auto guard = std::make_shared<QPointer<QWidget>>();
    // The text goes in under the key "text" and onSubmit reads it back under the same key, so the
    // two must match. An empty title is passed as no title.
    auto* sheet = new TextSheet({
        .data = { { QStringLiteral("text"), text } },
        .maxLength = maxLength,
        .title = title.isEmpty() ? std::nullopt : std::optional<QString>(title),
        .autofocus = true,
        .askToSaveChanges = true,
        .onSubmit =
            [answer, guard](const QVariantMap& result) {
                *answer = result.value(QStringLiteral("text")).toString();
                if (*guard)
                    WNavigatorUtils::safePop(guard->data());
            },
    });
    *guard = sheet;
    QCoro::Task<std::optional<QVariant>> shown
        = WNavigatorUtils::showModalBottomSheet(context, sheet, { .withModal = true });
    co_await shown;
    co_return *answer;
}

bool SourceServicesImpl::isSync(const SourceModel& source) const
{
    return SourceTraits::isSync(source);
}

// Without a store the job is not started at all, and the returned task is simply done.
QCoro::Task<void> SourceServicesImpl::fetchAudioTranscript(SourceModel source)
{
    return store() ? SourceJob::instance().fetchAudioTranscript(std::move(source)) : Unmounted::nothing();
}

QCoro::Task<void> SourceServicesImpl::fetchTextContent(SourceModel source)
{
    return store() ? SourceJob::instance().fetchTextContent(std::move(source)) : Unmounted::nothing();
}

// False without a store even for a source that maps to a job item, which matches processJob()
// doing nothing in that case.
bool SourceServicesImpl::hasJobItem(const SourceModel& source) const
{
    return store() && SourceJobItem::fromSource(source).has_value();
}

bool SourceServicesImpl::isTranscribing(const SourceModel& source) const
{
    return SourceTraits::isTranscribing(source);
}

QString SourceServicesImpl::imageDisplayPath(const SourceImage& image) const
{
    return SourceImageExtension::displayUrl(image);
}

bool SourceServicesImpl::isAudioFile(const QString& path) const { return FileUtils::isAudio(path); }

bool SourceServicesImpl::isPdfFile(const QString& path) const { return FileUtils::isPDF(path); }

// A source that maps to no job item ends here without an error. The item is a local of the
// coroutine and so stays alive until process() has finished.
QCoro::Task<void> SourceServicesImpl::processJob(SourceModel source)
{
    if (!store())
        co_return;
    if (const std::optional<SourceJobItem> item = SourceJobItem::fromSource(source))
        co_await SourceJob::instance().process(*item);
}

QString SourceServicesImpl::realtimeTranscriptShareId(const SourceModel& source) const
{
    return SourceTraits::getRealtimeTranscriptShareId(source);
}

// Starts the update and returns without waiting, so the caller learns neither its result nor its
// end.
void SourceServicesImpl::handleUpdateLiveTranscript(
    const SourceModel& source, const std::optional<QList<AudioTranscript>>& segments, bool isFinal)
{
    if (!store())
        return;
    LiveTranscriptPublish options;
    options.isFinal = isFinal;
    spawn(SourceUtils::handleUpdateLiveTranscript(source, segments, std::move(options)),
        QStringLiteral("SourceUtils.handleUpdateLiveTranscript"));
}
