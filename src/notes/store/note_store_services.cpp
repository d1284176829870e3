/*
 * Carries out note removal for callers that hold only the service interface. The three store
 * operations go to a NoteProvider picked anew for each call: the one WKeys holds, or else a
 * temporary one owned by the call. The two latest-note operations go to the shared
 * LatestNoteProvider instance. Each coroutine awaits the provider it calls, so a failure there
 * reaches whoever awaits the service.
 */
#include "notes/store/note_store_services.h"

#include "kit/w_keys.h"
#include "notes/store/latest_note_provider.h"
#include "notes/store/note_provider.h"

#include <memory>

namespace {

// The note store of the interface, built on first lookup; while no interface exists, a provider
// of the call's own (kept in `detached`), so the disk store still goes.
NoteProvider& noteStoreServicesProvider(std::unique_ptr<NoteProvider>& detached)
{
    if (NoteProvider* mounted = WKeys::instance().holder<NoteProvider>())
        return *mounted;
    // The caller's pointer owns this provider, so the returned reference is valid only as long as
    // that pointer lives.
    detached = std::make_unique<NoteProvider>();
    return *detached;
}

} // namespace

QCoro::Task<void> NoteStoreServices::deleteByNotebook(NotebookModel notebook)
{
    // Lives in the coroutine frame, so a temporary provider survives until the co_await below has
    // finished.
    std::unique_ptr<NoteProvider> detached;
    NoteProvider& provider = noteStoreServicesProvider(detached);
    co_await provider.deleteByNotebook(notebook);
}

QCoro::Task<void> NoteStoreServices::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    std::unique_ptr<NoteProvider> detached;
    NoteProvider& provider = noteStoreServicesProvider(detached);
    co_await provider.deleteByNotebooks(notebooks);
}

QCoro::Task<void> NoteStoreServices::removeLocalAndCleanByNotebook(NotebookModel notebook)
{
    std::unique_ptr<NoteProvider> detached;
    NoteProvider& provider = noteStoreServicesProvider(detached);
    co_await provider.removeLocalAndCleanByNotebook(notebook);
}

QCoro::Task<void> NoteStoreServices::deleteLatestByNotebook(NotebookModel notebook)
{
    co_await LatestNoteProvider::instance().deleteByNotebook(notebook);
}

QCoro::Task<void> NoteStoreServices::deleteLatestByNotebooks(QList<NotebookModel> notebooks)
{
    co_await LatestNoteProvider::instance().deleteByNotebooks(notebooks);
}
