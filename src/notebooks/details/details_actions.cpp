// What the notebook page does for its bars and content: the top bar's notebook actions and the
// chat entry.
#include "notebooks/details/details_controller.h"

#include "kit/async/spawn.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/details/details_source_work.h"
#include "shell/services/chat_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"

namespace {

std::optional<SourceModel> actionsFirstSource()
{
    SourceProvider* sources = SourceProvider::find();
    return sources ? sources->currentSource() : std::nullopt;
}

} // namespace

// --- The dispatcher.

void DetailsController::handleOnAction(const QString& id)
{
    // Each branch either starts its coroutine with spawn or hands over to handleSourceAction, so
    // the bar gets control back without waiting for a dialog or an export. Toggle and folder go
    // through takeNotebook because their answer is a notebook that must replace the working copy.
    // An id that matches no branch does nothing.
    if (id == QLatin1String("toggle"))
        spawn(takeNotebook(NotebookUtils::handleTogglePin(m_context, m_state.item)), QStringLiteral("DetailsPage.toggle"));
    else if (id == QLatin1String("delete"))
        spawn(handleDelete(), QStringLiteral("DetailsPage.delete"));
    else if (id == QLatin1String("edit"))
        spawn(handleEdit(), QStringLiteral("DetailsPage.edit"));
    else if (id == QLatin1String("copy") || id == QLatin1String("export") || id == QLatin1String("export_audio")
        || id == QLatin1String("edit_source"))
        handleSourceAction(id);
    else if (id == QLatin1String("export_pdf"))
        spawn(NotebookUtils::handleExportFullNotebookAsPdf(m_context, m_state.item), QStringLiteral("DetailsPage.exportPdf"));
    else if (id == QLatin1String("folder"))
        spawn(takeNotebook(NotebookUtils::handleMoveToFolder(m_context, m_state.item)), QStringLiteral("DetailsPage.folder"));
    else if (id == QLatin1String("publish"))
        spawn(NotebookUtils::handlePublish(m_context, m_state.item), QStringLiteral("DetailsPage.publish"));
}

// The action arrives as a task and is moved into this coroutine, which waits for it and then
// replaces the whole working copy with its answer.
QCoro::Task<void> DetailsController::takeNotebook(QCoro::Task<NotebookModel> action)
{
    QPointer<DetailsController> self(this);
    const NotebookModel answer = co_await std::move(action);
    // The page can close while the action waits, so m_state may be touched only after this check.
    if (!self)
        co_return;
    m_state.item = answer;
    redraw();
}

QCoro::Task<void> DetailsController::handleDelete()
{
    QPointer<DetailsController> self(this);
    // A false answer leaves the page open. The pointer is checked as well because the page may
    // have gone while the deletion was awaited.
    const bool deleted = co_await NotebookUtils::handleDelete(m_context, m_state.item);
    if (!deleted || !self)
        co_return;
    // Embedded in the home page the page closes by its close callback; pushed, by its route.
    if (m_params.onClose)
        m_params.onClose();
    else if (m_context)
        WNavigatorUtils::safePop(m_context);
}

QCoro::Task<void> DetailsController::handleEdit()
{
    QPointer<DetailsController> self(this);
    const NotebookModel answer = co_await NotebookUtils::handleRename(m_context, m_state.item);
    // An unchanged title ends here without a redraw or an event: renaming "Biology" to "Biology"
    // leaves the working copy as it is.
    if (!self || answer.title == m_state.item.title)
        co_return;
    m_state.item = answer;
    redraw();
    // Sent after the working copy is replaced, so the event carries the new title.
    WEventEmitterExtension::emitUpdateNotebookTitle(m_state.item);
}

// The source operations run on their own; nothing here waits for them.
void DetailsController::handleSourceAction(const QString& id)
{
    // The source is read from the provider at the moment of the tap, not from m_state.firstSource,
    // which initSource fills once at start-up. Without a provider or a current source the action
    // is dropped.
    const std::optional<SourceModel> source = actionsFirstSource();
    if (!source)
        return;
    if (id == QLatin1String("copy"))
        SourceUtils::handleCopySourceContent(m_context, *source);
    else if (id == QLatin1String("export"))
        SourceUtils::handleShareSourceContent(m_context, *source, m_state.item);
    else if (id == QLatin1String("export_audio"))
        SourceUtils::handleShareSourceAudio(*source);
    else if (id == QLatin1String("edit_source"))
        SourceUtils::handleEditSourceContent(m_context, *source);
}

// --- The gate and the chat entry.

QCoro::Task<bool> DetailsController::beforeChat() { return m_work->beforeChat(m_context); }

// Runs in a fixed order: hide the keyboard, pass the gate, wait 100 ms, open the sheet, and hide
// the keyboard again once the sheet has closed. The controller may be destroyed at any of the
// waits, so its members are used again only after a check of `self`.
QCoro::Task<void> DetailsController::handleSubmit(ChatRequest request)
{
    QPointer<DetailsController> self(this);
    if (m_context)
        WCoreUtils::hideKeyboardAndUnFocus(m_context);
    // The gate is awaited first and `self` is tested second, because the page may close while the
    // gate is still waiting. A refusal ends the request before a sheet is opened.
    if (!co_await beforeChat() || !self)
        co_return;
    co_await WUiClock::instance().delay(100);
    if (!self)
        co_return;
    co_await openChatSheet(std::move(request));
    // openChatSheet completes when the sheet has closed, so this wait and the second hiding belong
    // to the return to the page.
    co_await WUiClock::instance().delay(100);
    if (self)
        WCoreUtils::hideKeyboard();
}

void DetailsController::handleTapSuggestion(const QString& text)
{
    // submitWhenInit keeps its default of false here, while a message coming through chatAsked
    // sets it to true.
    spawn(handleSubmit({ .initialMessage = text }), QStringLiteral("DetailsPage.suggestion"));
}

QCoro::Task<void> DetailsController::openChatSheet(ChatRequest request)
{
    ChatServices::ChatSheetParams params;
    // An empty message or source list is left unset, so the parameters keep their own defaults
    // instead of receiving an empty value.
    if (!request.initialMessage.isEmpty())
        params.initialMessage = request.initialMessage;
    if (!request.sourceIds.isEmpty())
        params.sourceIds = request.sourceIds;
    params.submitWhenInit = request.submitWhenInit;
    params.stt = request.stt;
    QCoro::Task<void> showing = Services::get<ChatServices>().showChatSheet(m_context, m_state.item, std::move(params));
    co_await showing;
}

void DetailsController::stopChatStore()
{
    Services::get<ChatServices>().stopChatStore();
}
