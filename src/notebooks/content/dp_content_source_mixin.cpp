/*
 * Runs one load as a coroutine: initList() picks the loading state, asks fetchAllowed() whether
 * the server may be used, awaits the note store and ends in success or error. The set of loaded
 * ids comes from NotebookUtils, not from this object, so a new view of the same notebook sees
 * earlier loads.
 */
#include "notebooks/content/dp_content_source_mixin.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"
#include "notebooks/actions/notebook_utils.h"
#include "notes/store/note_provider.h"
#include "shell/w_event_emitter_extension.h"

#include <QPointer>

#include <exception>

DpContentSourceMixin::DpContentSourceMixin(NotebookModel notebook, bool isCreate, QObject* parent)
    : QObject(parent)
    , m_notebook(std::move(notebook))
    , m_isCreate(isCreate)
{ }

bool DpContentSourceMixin::fetchAllowed(
    bool isCreate, std::optional<qint64> notebookId, bool refresh, QSet<qint64>& loaded)
{
    const qint64 id = notebookId.value_or(-1);
    const bool allowed = !isCreate && !loaded.contains(id);
    // For id 7 the first call returns true and the next false; a refresh returns true and still
    // leaves 7 marked.
    loaded.insert(id);
    return refresh || allowed;
}

void DpContentSourceMixin::setStat(WStat stat)
{
    if (stat == m_stat)
        return;
    m_stat = stat;
    emit statChanged(stat);
}

QCoro::Task<void> DpContentSourceMixin::initList(bool refresh)
{
    if (m_stat == WStat::loading)
        co_return;
    // Both objects may be destroyed while the load is awaited, so they are tested again before use
    // after it.
    QPointer<DpContentSourceMixin> self(this);
    QPointer<NoteProvider> store = NoteProvider::find();
    if (!store) {
        setStat(WStat::error);
        co_return;
    }
    // With notes already listed the view keeps what it shows until the load ends.
    if (store->list().isEmpty())
        setStat(WStat::loading);
    const bool fetch = fetchAllowed(m_isCreate, m_notebook.id, refresh, NotebookUtils::initNoteCache());
    try {
        co_await store->start(m_notebook, fetch, refresh);
    } catch (const std::exception& error) {
        WLogger(QStringLiteral("DpContentSourceNotes"))
            .warning(QStringLiteral("notes did not load: ") + QString::fromUtf8(error.what()));
        if (self)
            self->setStat(WStat::error);
        co_return;
    }
    if (!self || !store)
        co_return;
    setStat(WStat::success);
    WEventEmitterExtension::emitInitializedNotes(store->list());
}
