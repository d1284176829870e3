/*
 * Hands the deletion of one or several notebooks' chats to the chat provider and completes without
 * doing anything when the registry yields no provider.
 */
#include "chat/store/chat_store_services.h"

#include "chat/store/chat_provider.h"
#include "kit/w_keys.h"

QCoro::Task<void> ChatStoreServices::deleteByNotebook(NotebookModel notebook)
{
    if (ChatProvider* chats = WKeys::instance().holder<ChatProvider>())
        co_await chats->deleteByNotebook(std::move(notebook));
}

QCoro::Task<void> ChatStoreServices::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    if (ChatProvider* chats = WKeys::instance().holder<ChatProvider>())
        co_await chats->deleteByNotebooks(std::move(notebooks));
}
