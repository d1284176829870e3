/*
 * Connects the notebook and folder service interfaces to the stores, views and actions behind
 * them. Calls that need a store look it up through store() each time and forward to it. Without
 * one, queries give a neutral value, tasks without a result do nothing, and tasks that owe the
 * caller a notebook fail. The build methods turn parameter structs into widgets, and the handle
 * methods pass on to NotebookUtils, except for the hashtag one, which needs the store itself.
 */
#include "notebooks/notebook_services_impl.h"

#include "kit/w_keys.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/bars/dp_top.h"
#include "notebooks/card/t_notebook_card.h"
#include "notebooks/details/details_event_watch.h"
#include "notebooks/details/details_page.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/folders/folder_sheet.h"
#include "notebooks/hashtags/notebook_hashtag_action.h"
#include "notebooks/store/notebook_display_title.h"
#include "notebooks/store/notebook_provider.h"
#include "notebooks/timeline/timeline_page.h"

#include <nlohmann/json.hpp>

// Callers in this class ask here on each call and check for null, rather than keeping the pointer,
// since a store may be mounted later than the services are created.
NotebookProvider* NotebookServicesImpl::store() const
{
    return m_store.find(this);
}

// The installer's lazy holder calls this as soon as it has built a store, so forwarding also
// begins when the first lookup did not come through store().
void NotebookServicesImpl::attach(NotebookProvider* store) const
{
    m_store.follow(this, store);
}

// An empty list can mean no notebooks or no store; the result doesn't tell the two apart.
QList<NotebookModel> NotebookServicesImpl::list() const
{
    const NotebookProvider* notebooks = store();
    return notebooks ? notebooks->list() : QList<NotebookModel> {};
}

QList<NotebookModel> NotebookServicesImpl::listSoFar() const
{
    const NotebookProvider* notebooks = store();
    return notebooks ? notebooks->listSoFar() : QList<NotebookModel> {};
}

// True without a store: the empty list is then all there is, and a caller has no remainder to wait
// for.
bool NotebookServicesImpl::isWhole() const
{
    const NotebookProvider* notebooks = store();
    return !notebooks || notebooks->isWhole();
}

// A plain function, not a coroutine: the store is looked up at the moment of the call, and the
// store's own task is returned directly.
QCoro::Task<void> NotebookServicesImpl::init(bool fetch)
{
    NotebookProvider* notebooks = store();
    return notebooks ? notebooks->init(fetch) : Unmounted::nothing();
}

// Fails without a store instead of returning an empty model, so a caller can't take an unstored
// notebook for a stored one. The same holds for addToLocal and partialUpdate.
QCoro::Task<NotebookModel> NotebookServicesImpl::add(NotebookModel notebook, WCancelTokenPtr cancelToken)
{
    NotebookProvider* notebooks = store();
    return notebooks ? notebooks->add(std::move(notebook), std::move(cancelToken))
                     : Unmounted::fails<NotebookModel>(QStringLiteral("Storing notebooks is not available."));
}

QCoro::Task<NotebookModel> NotebookServicesImpl::addToLocal(NotebookModel notebook)
{
    NotebookProvider* notebooks = store();
    return notebooks ? notebooks->addToLocal(std::move(notebook)) : Unmounted::fails<NotebookModel>(QStringLiteral("Storing notebooks is not available."));
}

// No notebook is owed to the caller here, so a missing store makes this a no-op and not a failure.
QCoro::Task<void> NotebookServicesImpl::remove(NotebookModel notebook, bool wait)
{
    NotebookProvider* notebooks = store();
    return notebooks ? notebooks->remove(std::move(notebook), wait)
                     : Unmounted::nothing();
}

QCoro::Task<NotebookModel> NotebookServicesImpl::partialUpdate(
    NotebookModel notebook, nlohmann::ordered_json changes, NotebookUpdateOptions options)
{
    NotebookProvider* notebooks = store();
    return notebooks ? notebooks->partialUpdate(std::move(notebook), std::move(changes), std::move(options))
                     : Unmounted::fails<NotebookModel>(QStringLiteral("Storing notebooks is not available."));
}

// An empty result is also the answer while no store is mounted, so it doesn't prove that the
// source has no notebook.
std::optional<NotebookModel> NotebookServicesImpl::getBySource(const SourceModel& source) const
{
    const NotebookProvider* notebooks = store();
    return notebooks ? notebooks->getBySource(source) : std::nullopt;
}

// Picks the overload that looks up the first source itself, with its default of showing the time
// for audio.
QString NotebookServicesImpl::displayTitle(const NotebookModel& notebook) const
{
    return NotebookTitles::getDisplayTitle(notebook);
}

// By the usual Qt rule the parent owns the new widget, and the caller does when the parent is
// null. The other build methods work alike.
QWidget* NotebookServicesImpl::buildNotebookCard(const NotebookCardParams& params, QWidget* parent)
{
    return new TNotebookCard(params, parent);
}

QWidget* NotebookServicesImpl::buildDetailsPage(const DetailsPageParams& params, QWidget* parent)
{
    // The interface's embedded flag arrives as the page's macEmbedded; the other fields keep their
    // names.
    return new DetailsPage({ .notebook = params.notebook,
                               .isCreate = params.isCreate,
                               .source = params.source,
                               .note = params.note,
                               .macEmbedded = params.embedded,
                               .onClose = params.onClose },
        parent);
}

QWidget* NotebookServicesImpl::buildDpTop(const DpTopParams& params, QWidget* parent)
{
    // Here macEmbedded is fixed to true, unlike in buildDetailsPage, where the caller decides.
    return new DpTop({ .notebook = params.notebook,
                         .source = params.source,
                         .sources = params.sources,
                         .onAction = params.onAction,
                         .macEmbedded = true,
                         .leading = params.leading,
                         .isRecording = params.isRecording },
        parent);
}

QWidget* NotebookServicesImpl::buildTimelinePage(QWidget* parent)
{
    return new TimelinePage(parent);
}

// Goes straight to NotebookUtils and so needs no mounted store.
void NotebookServicesImpl::clearInitNoteCache()
{
    NotebookUtils::clearInitNoteCache();
}

// A coroutine that awaits the action to its end, so finishing this task means the action has
// finished. The context is passed on without a null check, as in the handle methods that follow.
QCoro::Task<void> NotebookServicesImpl::handleRename(QWidget* context, NotebookModel notebook)
{
    co_await NotebookUtils::handleRename(context, std::move(notebook));
}

QCoro::Task<void> NotebookServicesImpl::handleDelete(QWidget* context, NotebookModel notebook)
{
    co_await NotebookUtils::handleDelete(context, std::move(notebook));
}

QCoro::Task<void> NotebookServicesImpl::handleTogglePin(QWidget* context, NotebookModel notebook)
{
    co_await NotebookUtils::handleTogglePin(context, std::move(notebook));
}

QCoro::Task<void> NotebookServicesImpl::handleMoveToFolder(QWidget* context, NotebookModel notebook)
{
    co_await NotebookUtils::handleMoveToFolder(context, std::move(notebook));
}

QCoro::Task<void> NotebookServicesImpl::handleTapNotebook(
    QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replace)
{
    co_await NotebookUtils::handleTapNotebook(context, std::move(notebook), isCreate, std::move(note), replace);
}

QCoro::Task<void> NotebookServicesImpl::handleMakePhoneCall(QWidget* context)
{
    co_await NotebookUtils::handleMakePhoneCall(context);
}

QCoro::Task<void> NotebookServicesImpl::handleImportNotebookFromKorvaleApp(QWidget* context)
{
    co_await NotebookUtils::handleImportNotebookFromKorvaleApp(context);
}

// The action takes the store by reference, so null has to be ruled out first; without a store the
// tap does nothing. The returned task finishes once the editor's opening has been started, so its
// end doesn't mean that the editor was closed.
QCoro::Task<void> NotebookServicesImpl::handleTapNotebookHashtag(QWidget* context, NotebookModel notebook, bool isAdd)
{
    NotebookProvider* notebooks = store();
    if (!notebooks)
        return Unmounted::nothing();
    return NotebookHashtagAction::open(*notebooks, context, std::move(notebook), isAdd);
}

void NotebookServicesImpl::askChat(const QString& message)
{
    DetailsEventWatch::askChat(message);
}

// The folder side follows the same rules over a MountedStore of its own, so either store can be
// missing without affecting the other's calls.
FolderProvider* FolderServicesImpl::store() const
{
    return m_store.find(this);
}

void FolderServicesImpl::attach(FolderProvider* store) const
{
    m_store.follow(this, store);
}

QList<FolderModel> FolderServicesImpl::list() const
{
    const FolderProvider* folders = store();
    return folders ? folders->list() : QList<FolderModel> {};
}

// This and the other folder tasks without a result complete without effect when no store is
// mounted; none of them reports that as an error.
QCoro::Task<void> FolderServicesImpl::init()
{
    FolderProvider* folders = store();
    return folders ? folders->init() : Unmounted::nothing();
}

QCoro::Task<void> FolderServicesImpl::syncFolderWithRemote()
{
    FolderProvider* folders = store();
    return folders ? folders->syncFolderWithRemote() : Unmounted::nothing();
}

QCoro::Task<void> FolderServicesImpl::add(QWidget* context)
{
    FolderProvider* folders = store();
    return folders ? folders->add(context) : Unmounted::nothing();
}

QCoro::Task<void> FolderServicesImpl::rename(QWidget* context, FolderModel folder)
{
    FolderProvider* folders = store();
    return folders ? folders->rename(context, std::move(folder)) : Unmounted::nothing();
}

QCoro::Task<void> FolderServicesImpl::remove(QWidget* context, FolderModel folder)
{
    FolderProvider* folders = store();
    return folders ? folders->remove(context, std::move(folder)) : Unmounted::nothing();
}

// Unlike the other folder tasks, this goes straight to the picker without looking up the store
// first.
QCoro::Task<std::optional<FolderChoice>> FolderServicesImpl::pickFolder(QWidget* context, std::optional<qint64> current)
{
    return FolderPicker::show(context, current);
}
