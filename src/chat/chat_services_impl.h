#pragma once

#include "shell/services/chat_services.h"

// What the chat subsystem offers the others: the notebook chat sheet for the notebook page, the
// citation dialog for the note page, and the removal of notebooks' chats. The chat store is
// looked up in the holder registry, which builds it on first use, so the boxes go even when no
// chat was opened in this run.
class ChatServicesImpl : public ChatServices {
    Q_OBJECT
public:
    QWidget* buildRagPage(const RagPageParams& params, QWidget* parent) override;
    QCoro::Task<void> showCitationDialog(QWidget* context, QList<Citation> citations, int index) override;
    QCoro::Task<void> showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params) override;
    QCoro::Task<QString> addReminders(QString exportKey, QList<TodoModel> items) override;
    void stopChatStore() override;
    QCoro::Task<void> startChat(NotebookModel notebook) override;
    QCoro::Task<ChatRecordModel> addChatRecord(ChatRecordModel record, NotebookModel notebook) override;
    QCoro::Task<void> stopChat() override;
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> notebooks) override;
};
