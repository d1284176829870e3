/*
 * Carries requests from other parts of the program to the chat pages, sheets and store. Calls that
 * need a chat to exist (startChat, addChatRecord) throw when the store's holder is missing, while
 * stopping and deleting then do nothing. Arguments are taken by value and moved on, so they
 * outlive the caller's own copies across each await.
 */
#include "chat/chat_services_impl.h"

#include "chat/reminders/reminders.h"

#include "chat/rag/rag_page.h"
#include "chat/sheet/chat_sheet.h"
#include "chat/sheet/citation_dialog.h"
#include "chat/store/chat_provider.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_keys.h"

QWidget* ChatServicesImpl::buildRagPage(const RagPageParams& params, QWidget* parent)
{
    RagPage::Params page;
    page.stt = params.startWithDictation;
    page.embedded = params.embedded;
    page.onBack = params.onShowAllNotebooks;
    return new RagPage(std::move(page), parent);
}

QCoro::Task<void> ChatServicesImpl::showCitationDialog(QWidget* context, QList<Citation> citations, int index)
{
    co_await CitationDialog::show(context, std::move(citations), index);
}

QCoro::Task<void> ChatServicesImpl::showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params)
{
    auto* sheet = new ChatSheet(std::move(notebook), std::move(params));
    // The task ends with the sheet's result, which is dropped; callers learn only that it is over.
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(context, sheet);
    co_await std::move(shown);
}

void ChatServicesImpl::stopChatStore()
{
    // This method cannot be awaited, so the stop runs as a spawned task and may still be going on
    // after the return.
    if (ChatProvider* chats = ChatProvider::find())
        spawn(chats->stop(false), QStringLiteral("ChatServices.stopChatStore"));
}

QCoro::Task<void> ChatServicesImpl::startChat(NotebookModel notebook)
{
    ChatProvider* chats = WKeys::instance().holder<ChatProvider>();
    if (!chats)
        throw WException(QStringLiteral("error"), QStringLiteral("failed to find ChatProvider"));
    // Worked out in its own statement, before the notebook is moved: within one call the order of
    // evaluating arguments is not fixed, and the store could be read from a moved-from notebook.
    const ChatStore store = ChatProvider::getStoreByNotebook(notebook);
    co_await chats->start(std::move(notebook), store);
}

QCoro::Task<ChatRecordModel> ChatServicesImpl::addChatRecord(ChatRecordModel record, NotebookModel notebook)
{
    ChatProvider* chats = WKeys::instance().holder<ChatProvider>();
    if (!chats)
        throw WException(QStringLiteral("error"), QStringLiteral("failed to find ChatProvider"));
    const ChatStore store = ChatProvider::getStoreByNotebook(notebook);
    // The notebook serves only to choose the store; the record alone is handed on.
    co_return co_await chats->add(std::move(record), store);
}

QCoro::Task<void> ChatServicesImpl::stopChat()
{
    if (ChatProvider* chats = WKeys::instance().holder<ChatProvider>())
        co_await chats->stop();
}

QCoro::Task<void> ChatServicesImpl::deleteByNotebook(NotebookModel notebook)
{
    // No holder means no chats to remove here, so the task ends normally.
    if (ChatProvider* chats = WKeys::instance().holder<ChatProvider>())
        co_await chats->deleteByNotebook(std::move(notebook));
}

QCoro::Task<void> ChatServicesImpl::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    if (ChatProvider* chats = WKeys::instance().holder<ChatProvider>())
        co_await chats->deleteByNotebooks(std::move(notebooks));
}

QCoro::Task<QString> ChatServicesImpl::addReminders(QString exportKey, QList<TodoModel> items)
{
    QList<ReminderItem> reminders;
    for (const TodoModel& item : items)
        reminders.append(ReminderItem { item.title.value_or(QString()), 0, item.is_complete.value_or(false) });
    QCoro::Task<RemindersUtils::Exported> exporting
        = RemindersUtils::instance().exportItems(std::move(exportKey), std::move(reminders));
    const RemindersUtils::Exported exported = co_await std::move(exporting);
    // The caller gets the title of the list the export reports, not the key it passed in.
    co_return exported.list.title;
}
