#pragma once

#include "data/models/chat_record_model.h"
#include "data/models/note_content.h"
#include "data/models/notebook_model.h"
#include "data/models/output.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// What the shell and the notebook store use of the chat subsystem: the chat with all notebooks
// and the removal of notebooks' chats.
class ChatServices : public QObject {
    Q_OBJECT
public:
    struct RagPageParams {
        bool startWithDictation = false;
        bool embedded = true;
        std::function<void()> onShowAllNotebooks {};
    };
    virtual QWidget* buildRagPage(const RagPageParams& params, QWidget* parent) = 0;

    // The citation dialog over `context`, opened at `index`.
    virtual QCoro::Task<void> showCitationDialog(QWidget* context, QList<Citation> citations, int index) = 0;

    // What the notebook page hands the notebook chat sheet.
    struct ChatSheetParams {
        std::optional<QString> initialMessage {};
        // Sources the questions are restricted to; none: not restricted.
        std::optional<QList<qint64>> sourceIds {};
        bool submitWhenInit = false;
        bool stt = false;
    };
    // The notebook chat sheet over `context`; completes when it closes.
    virtual QCoro::Task<void> showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params) = 0;

    // One reminder per to-do item in the reminders app's default list, saved in item order. A
    // list exported before under the same `exportKey` (a note) updates the reminders it made
    // then instead of adding them again. Answers the title of the reminders list.
    virtual QCoro::Task<QString> addReminders(QString exportKey, QList<TodoModel> items) = 0;

    // `ChatProvider.stop` without notification: the notebook page leaving its notebook's chat.
    virtual void stopChatStore() = 0;
    // `ChatProvider.start`, `add` and `stop` on the notebook's chat store. Without the chat
    // subsystem nothing opens and adding fails with an "error".
    virtual QCoro::Task<void> startChat(NotebookModel /*notebook*/) = 0;
    virtual QCoro::Task<ChatRecordModel> addChatRecord(ChatRecordModel record, NotebookModel notebook) = 0;
    virtual QCoro::Task<void> stopChat() = 0;

    // `ChatProvider.deleteByNotebook(s)`: the notebooks' chat boxes go.
    virtual QCoro::Task<void> deleteByNotebook(NotebookModel /*notebook*/) = 0;
    virtual QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> /*notebooks*/) = 0;

};

