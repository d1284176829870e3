#pragma once

#include "chat/store/chat_store_services.h"

// The chat subsystem's views for the others: the notebook chat sheet for the notebook page and
// the citation dialog for the note page, beside the chat store's removals.
class ChatSheetServices : public ChatStoreServices {
    Q_OBJECT
public:
    QCoro::Task<void> showCitationDialog(QWidget* context, QList<Citation> citations, int index) override;
    QCoro::Task<void> showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params) override;
    void stopChatStore() override;
};
