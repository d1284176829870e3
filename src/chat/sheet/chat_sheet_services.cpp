/*
 * Opens the chat sheet and the citation dialog for other subsystems, waiting on each, and starts
 * the shutdown of the chat store.
 */
#include "chat/sheet/chat_sheet_services.h"

#include "chat/sheet/chat_sheet.h"
#include "chat/sheet/citation_dialog.h"
#include "chat/store/chat_provider.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"

QCoro::Task<void> ChatSheetServices::showCitationDialog(QWidget* context, QList<Citation> citations, int index)
{
    co_await CitationDialog::show(context, std::move(citations), index);
}

QCoro::Task<void> ChatSheetServices::showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params)
{
    // Created without a parent and handed to the navigator; the sheet's result is ignored.
    auto* sheet = new ChatSheet(std::move(notebook), std::move(params));
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(context, sheet);
    co_await std::move(shown);
}

void ChatSheetServices::stopChatStore()
{
    // With no provider there is nothing to stop. The caller does not wait for the spawned stop.
    if (ChatProvider* chats = ChatProvider::find())
        spawn(chats->stop(false), QStringLiteral("ChatServices.stopChatStore"));
}
