#include "chat/chat_services_impl.h"

#include "chat/sheet/chat_sheet.h"
#include "chat/sheet/citation_dialog.h"
#include "chat/store/chat_provider.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_keys.h"

QCoro::Task<void> ChatServicesImpl::showCitationDialog(QWidget* context, QList<Citation> citations, int index)
{
    co_await CitationDialog::show(context, std::move(citations), index);
}

QCoro::Task<void> ChatServicesImpl::showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params)
{
    auto* sheet = new ChatSheet(std::move(notebook), std::move(params));
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(context, sheet);
    co_await std::move(shown);
}

void ChatServicesImpl::stopChatStore()
{
    if (ChatProvider* chats = ChatProvider::find())
        spawn(chats->stop(false), QStringLiteral("ChatServices.stopChatStore"));
}

QCoro::Task<void> ChatServicesImpl::deleteByNotebook(NotebookModel notebook)
{
    if (ChatProvider* chats = WKeys::instance().holder<ChatProvider>())
        co_await chats->deleteByNotebook(std::move(notebook));
}

QCoro::Task<void> ChatServicesImpl::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    if (ChatProvider* chats = WKeys::instance().holder<ChatProvider>())
        co_await chats->deleteByNotebooks(std::move(notebooks));
}
