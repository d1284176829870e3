#pragma once

#include "shell/services/chat_services.h"

// The chat subsystem's answers to the others: a notebook's chats go with it. The chat store is
// looked up in the holder registry, which builds it on first use, so the boxes go even when no
// chat was opened in this run.
class ChatStoreServices : public ChatServices {
    Q_OBJECT
public:
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> notebooks) override;
};
