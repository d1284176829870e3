/*
 * Answers the note calls of the rest of the app by passing them to the provider, helper or sheet
 * that does the work. Starting and stopping concern the mounted NoteProvider alone; adding,
 * deleting and local removal also work without one, through a provider made for the call. The
 * latest-note deletes go to a separate shared provider. Creating a note first turns the action id
 * into a catalogue entry.
 */
#include "notes/note_services_impl.h"

#include "kit/w_exception.h"
#include "kit/w_keys.h"
#include "notes/actions/note_mixin.h"
#include "notes/catalog/template_list.h"
#include "notes/create/note_create_utils.h"
#include "notes/media/note_utils.h"
#include "notes/store/latest_note_provider.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "notes/templates/template_sheet.h"

#include <QPointer>

#include <memory>

namespace {

// The note store of the interface, built on first lookup; while no interface exists, a provider
// of the call's own (kept in `detached`), so the disk store still goes.
NoteProvider& noteServicesStore(std::unique_ptr<NoteProvider>& detached)
{
    // `detached` is filled only when nothing is mounted. The returned reference may point into it,
    // so the caller must keep it until its work on the store has ended.
    if (NoteProvider* mounted = WKeys::instance().holder<NoteProvider>())
        return *mounted;
    detached = std::make_unique<NoteProvider>();
    return *detached;
}

// The catalogue entry `actionId` stands for (a user template's id when `isCustomized`), or none.
std::optional<ActionItem> noteServicesAction(const QString& actionId, bool isCustomized)
{
    if (isCustomized) {
        std::optional<ActionItem> action;
        if (TemplateProvider* templates = TemplateProvider::find()) {
            // Ids are compared as text, so template 42 matches "42". The search runs to the end of
            // the list, and of two equal ids the later one wins.
            for (const TemplateModel& candidate : templates->list()) {
                if (candidate.id && QString::number(*candidate.id) == actionId)
                    action = TemplateModelExtension::toActionItem(candidate);
            }
        }
        return action;
    }
    std::optional<ActionItem> action = TemplateList::instance().getActionItem(actionId);
    // These three ids have items of their own to fall back on; an entry the catalogue holds under
    // the same id comes first.
    if (!action && actionId == QLatin1String("quiz"))
        action = TemplateList::instance().quizItem();
    if (!action && actionId == QLatin1String("flash"))
        action = TemplateList::instance().flashItem();
    if (!action && actionId == QLatin1String("todo"))
        action = TemplateList::instance().todoItem();
    return action;
}

} // namespace

QCoro::Task<void> NoteServicesImpl::start(NotebookModel notebook, bool fetch, bool reset)
{
    NoteProvider* notes = WKeys::instance().holder<NoteProvider>();
    // No provider is made for the call here: it would be gone when the call ends, along with
    // whatever it had started.
    if (!notes)
        throw WException(QStringLiteral("error"), QStringLiteral("failed to find NoteProvider"));
    co_await notes->start(std::move(notebook), fetch, reset);
}

QCoro::Task<void> NoteServicesImpl::stop()
{
    // With no provider mounted there is nothing to stop, so this is not an error, unlike in
    // `start`.
    if (NoteProvider* notes = WKeys::instance().holder<NoteProvider>())
        co_await notes->stop();
}

QCoro::Task<NoteModel> NoteServicesImpl::add(NoteModel note)
{
    // Lives in the coroutine's frame, so a provider made for this call outlasts the suspended add.
    // Returning the provider's task unawaited would destroy the provider too early.
    std::unique_ptr<NoteProvider> detached;
    NoteProvider& provider = noteServicesStore(detached);
    co_return co_await provider.add(std::move(note));
}

QCoro::Task<void> NoteServicesImpl::deleteByNotebook(NotebookModel notebook)
{
    std::unique_ptr<NoteProvider> detached;
    NoteProvider& provider = noteServicesStore(detached);
    // `notebook` is this coroutine's own copy and stays valid until the await ends, even if the
    // caller's has gone.
    co_await provider.deleteByNotebook(notebook);
}

QCoro::Task<void> NoteServicesImpl::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    std::unique_ptr<NoteProvider> detached;
    NoteProvider& provider = noteServicesStore(detached);
    co_await provider.deleteByNotebooks(notebooks);
}

QCoro::Task<void> NoteServicesImpl::removeLocalAndCleanByNotebook(NotebookModel notebook)
{
    std::unique_ptr<NoteProvider> detached;
    NoteProvider& provider = noteServicesStore(detached);
    co_await provider.removeLocalAndCleanByNotebook(notebook);
}

QCoro::Task<void> NoteServicesImpl::deleteLatestByNotebook(NotebookModel notebook)
{
    co_await LatestNoteProvider::instance().deleteByNotebook(notebook);
}

QCoro::Task<void> NoteServicesImpl::deleteLatestByNotebooks(QList<NotebookModel> notebooks)
{
    co_await LatestNoteProvider::instance().deleteByNotebooks(notebooks);
}

QCoro::Task<void> NoteServicesImpl::handleCreateNote(QWidget* context, QString actionId, bool isCustomized,
    NotebookModel notebook, LinkHandler contentLinkHandler, bool isAction)
{
    const std::optional<ActionItem> action = noteServicesAction(actionId, isCustomized);
    // An unknown id, or a user template that is no longer listed, raises before any creation
    // starts; the caller meets the exception when it awaits the task.
    if (!action)
        throw WException(QStringLiteral("notFound"), QStringLiteral("unknown note kind ") + actionId);
    co_await NoteCreateUtils::handleCreateNote(context, *action, notebook, std::move(contentLinkHandler), isAction);
}

QCoro::Task<void> NoteServicesImpl::handleTapNoteCard(
    QWidget* context, NoteModel note, bool asSubPage, LinkHandler linkHandler)
{
    // A mixin of the calling view for this one opening.
    QPointer<NoteMixin> mixin = new NoteMixin(context);
    co_await mixin->handleTapNoteCard(std::move(note), asSubPage, std::move(linkHandler));
    // The mixin may be destroyed while the note is being opened; the QPointer is then null and
    // there is nothing left to delete.
    if (mixin)
        mixin->deleteLater();
}

QCoro::Task<void> NoteServicesImpl::showTemplateSheet(QWidget* context, TemplateResultHandler onResult)
{
    // The user's choice travels through `onResult`; this task itself carries no value and ends
    // when the sheet's own task does.
    QCoro::Task<void> shown = TemplateSheet::show(context, std::move(onResult));
    co_await shown;
}
