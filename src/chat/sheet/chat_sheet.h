#pragma once

#include "chat/sheet/chat_sheet_controller.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcorotask.h>

#include <optional>
#include <vector>

class ChatGroupV2;
class ChatInput;
class ChatOutput;
class CommonSheet;
class DpBottomV2;
class QStackedLayout;
class WMasonryGridView;
class WText;

// One exchange of the chat: the question bubble above the answer bubble. A streamed answer's
// growing text reaches the bubble at most once per frame; every other change at once.
class ChatExchangeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    explicit ChatExchangeRow(const ChatRecordModel& record, QWidget* parent = nullptr);
    // The question bubble above the answer bubble; each made as a child of this row.
    void setBubbles(ChatInput* input, ChatOutput* output);
    void setRecord(const ChatRecordModel& record);
    const ChatRecordModel& record() const { return m_record; }
    ChatInput* input() const { return m_input; }
    ChatOutput* output() const { return m_output; }

private:
    void showLatest();

    ChatRecordModel m_record;
    ChatInput* m_input = nullptr;
    ChatOutput* m_output = nullptr;
    QTimer* m_frame = nullptr;
    bool m_behind = false;
};

// The notebook chat sheet: the exchanges (newest at the bottom), the stop control, the empty
// state and the input bar, over `ChatSheetController`. The list builds only the exchanges near
// what it shows, so a long chat opens at once at its newest exchange and scrolls at the cost of
// the rows on screen; while it shows its end it follows a growing answer.
class ChatSheet : public QWidget {
    Q_OBJECT
public:
    // A sheet opened for dictation starts it once it has settled on screen.
    static constexpr int kDictationDelayMs = 400;
    // How far past what shows the list builds exchanges, each way, once the first frame is drawn.
    static constexpr int kBuildAheadPx = 240;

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
    WMasonryGridView* list() const { return m_list; }
    QWidget* quickPrompts() const;
    // The exchanges built now, oldest first.
    QList<ChatExchangeRow*> rows() const;
    // The list's entry of the exchange `index` places from the oldest, while it is built.
    ChatExchangeRow* rowAt(int index) const;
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

    // As tall as the sheet host allows: the exchanges scroll inside.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What identifies an exchange in the list: its key, else its id.
    struct Identity {
        std::optional<qint64> key;
        std::optional<qint64> id;
        bool operator==(const Identity&) const = default;
    };

    // The open chat's records, newest first; none until this sheet's notebook is loaded.
    const QList<ChatRecordModel>& shownRecords() const;
    void refresh();
    // The built rows take their records' current state.
    void updateBuiltRows(const QList<ChatRecordModel>& records);
    QWidget* buildEntry(int index);
    // A row made in the list at the list's width, so that its text is laid out once.
    ChatExchangeRow* makeRow(const ChatRecordModel& record);
    int tailHeight() const;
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
    WMasonryGridView* m_list = nullptr;
    // The list's entries: the exchanges oldest first, then the room below the newest one.
    std::vector<Identity> m_shown;
    QPointer<QWidget> m_tail;
    QWidget* m_stop = nullptr;
    bool m_empty = true;
    bool m_saving = false;
    bool m_started = false;
    bool m_buildingAhead = false;
};
