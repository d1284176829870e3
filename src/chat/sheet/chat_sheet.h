#pragma once

#include "chat/sheet/chat_sheet_controller.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcorotask.h>

class ChatGroupV2;
class ChatInput;
class ChatOutput;
class CommonSheet;
class DpBottomV2;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class WText;

// One exchange of the chat: the question bubble above the answer bubble. A streamed answer's
// growing text reaches the bubble at most once per frame; every other change at once.
class ChatExchangeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    ChatExchangeRow(const ChatRecordModel& record, ChatOutput* output, QWidget* parent = nullptr);
    // The question bubble, above the answer.
    void setInput(ChatInput* input);
    void setRecord(const ChatRecordModel& record);
    const ChatRecordModel& record() const { return m_record; }
    ChatInput* input() const { return m_input; }
    ChatOutput* output() const { return m_output; }

private:
    void showLatest();

    ChatRecordModel m_record;
    ChatInput* m_input = nullptr;
    ChatOutput* m_output;
    QTimer* m_frame = nullptr;
    bool m_behind = false;
};

// The notebook chat sheet: the exchanges (newest at the bottom), the stop control, the empty
// state and the input bar, over `ChatSheetController`. Only the newest exchanges are built; more
// are added as the list is scrolled to its top, so a long chat opens at once.
class ChatSheet : public QWidget {
    Q_OBJECT
public:
    // Exchanges built at first and added per scroll to the top.
    static constexpr int kPageSize = 20;
    // A sheet opened for dictation starts it once it has settled on screen.
    static constexpr int kDictationDelayMs = 400;

    ChatSheet(NotebookModel notebook, ChatSheetController::Params params, ChatSheetController::Options options,
        QWidget* parent = nullptr);
    ChatSheet(NotebookModel notebook, ChatSheetController::Params params)
        : ChatSheet(std::move(notebook), std::move(params), ChatSheetController::Options {})
    { }
    ~ChatSheet() override;

    ChatSheetController* controller() const { return m_controller; }
    CommonSheet* frame() const { return m_frame; }
    DpBottomV2* bar() const { return m_bar; }
    ChatGroupV2* group() const;
    QString inputText() const;
    void setInputText(const QString& text);
    bool isEmptyFlag() const { return m_empty; }
    QWidget* stopControl() const { return m_stop; }
    QWidget* emptyState() const { return m_emptyState; }
    WText* citationsHint() const { return m_hint; }
    QScrollArea* list() const { return m_scroll; }
    QWidget* quickPrompts() const;
    // The exchanges built now, oldest first.
    QList<ChatExchangeRow*> rows() const { return m_rows; }
    bool stopShown() const;

    // What the input bar and the list's controls call.
    QCoro::Task<void> handleSubmit();
    void handleStop();
    QCoro::Task<void> handleCopy(ChatRecordModel record, bool copyInput);
    QCoro::Task<void> handleLongPress(ChatRecordModel record, bool copyInput);
    QCoro::Task<void> handleTts(ChatRecordModel record);
    QCoro::Task<void> handleTapPin(ChatRecordModel record);
    QCoro::Task<void> handleTapCitations(ChatRecordModel record);
    QCoro::Task<void> handleDeleteAll();
    void handleTapItem(const QString& value);
    // The text a copy of the record takes, before Markdown fences go.
    static QString copyText(const ChatRecordModel& record, bool copyInput);
    // The title a saved answer gets from its question.
    static QString noteTitle(const QString& question);

    bool saving() const { return m_saving; }
    // Builds one page more of older exchanges; false when all are built.
    bool loadOlder();

    // As tall as the sheet host allows: the exchanges scroll inside.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildRows(const QList<ChatRecordModel>& shown);
    ChatExchangeRow* makeRow(const ChatRecordModel& record);
    void updateStop();
    void setEmptyFlag(bool empty);
    void scrollToBottom();
    void placeStop();

    ChatSheetController* m_controller = nullptr;
    CommonSheet* m_frame = nullptr;
    DpBottomV2* m_bar = nullptr;
    QWidget* m_recordArea = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_emptyState = nullptr;
    WText* m_hint = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_tail = nullptr;
    QWidget* m_stop = nullptr;
    QList<ChatExchangeRow*> m_rows;
    int m_window = kPageSize;
    bool m_empty = true;
    bool m_saving = false;
    bool m_started = false;
    bool m_atBottom = true;
};
