#pragma once

#include "chat/rag/rag_request.h"
#include "chat/recipes/recipes.h"
#include "data/models/rag_chat_record_model.h"
#include "kit/db/w_db.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class ToolRegistry;
struct RagExchange;

struct RagControllerOptions {
    // Shows the workspaces sheet with the current workspace; yields the one tapped, or none.
    using WorkspaceSheet
        = std::function<QCoro::Task<std::optional<RagWorkspaceModel>>(std::optional<RagWorkspaceModel> current)>;
    using ToolsFactory = std::function<QCoro::Task<std::shared_ptr<ToolRegistry>>()>;

    WorkspaceSheet workspaceSheet {};
    // Default: `initTools`.
    ToolsFactory initTools {};
    // Stops an answer being read aloud (a new workspace starts).
    std::function<void()> stopSpeech {};
};

// What a submit is given: nothing for the field's text; a recipe (with the title to show); the
// calls of a "tools" frame.
struct RagSubmitArgs {
    std::optional<QString> input {};
    bool isRegenerate = false;
    std::optional<Recipe> recipe {};
    std::optional<QString> recipeTitle {};
    std::optional<QList<nlohmann::ordered_json>> toolCalls {};
};

// The assistant's conversation over all notebooks, without widgets: questions and recipes sent
// on "/ws/zub_rag", the streamed answer, tool-call round trips, the local records and workspaces
// and the time range. The page feeds it the field's text and follows its signals.
//
// Made only through `create`: every request's exchange holds the controller, so a page closed
// while an answer streams or tools run loses nothing; the rest of the exchange still reaches the
// stored row, only without painting.
class RagController : public QObject, public std::enable_shared_from_this<RagController> {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Record = std::shared_ptr<RagChatRecordModel>;
    using WorkspaceSheet = RagControllerOptions::WorkspaceSheet;
    using ToolsFactory = RagControllerOptions::ToolsFactory;

    static constexpr qint64 kReviewDelayMs = 2000;
    static constexpr qint64 kPageSize = 100;
    // No record id lies beyond it, so the first page starts at the newest row.
    static constexpr qint64 kNoCursor = std::numeric_limits<qint64>::max();
    static constexpr qsizetype kWorkspaceNameLength = 50;
    // Bounds on what one "tools" frame may ask; beyond them the exchange fails.
    static constexpr qsizetype kMaxToolsTextBytes = 1024 * 1024;
    static constexpr qsizetype kMaxToolCalls = 16;
    static constexpr int kMaxToolRounds = 8;

    using Options = RagControllerOptions;
    using SubmitArgs = RagSubmitArgs;

    static std::shared_ptr<RagController> create(Options options = {});
    ~RagController() override;

    // After the page's first frame: restores the workspace, reads its records and moves on to a
    // new workspace when the restored one has any.
    QCoro::Task<void> open();
    // The page goes: the force-stop timer goes and a streaming answer's text is written. Running
    // requests go on. Idempotent; also runs when the application quits.
    void close();
    bool mounted() const { return !m_closed; }

    // --- The input field.
    const QString& inputText() const { return m_inputText; }
    void setInputText(const QString& text) { m_inputText = text; }

    // --- Conversation.
    QCoro::Task<void> handleSubmit(SubmitArgs args = {});
    QCoro::Task<void> handleRegenerate(Record record);
    void handleStop();

    // --- Workspaces and time range.
    QCoro::Task<void> handleCreateWorkspace();
    QCoro::Task<void> handleTapHistory();
    void handleOptionSelected(const QString& id);
    // The selected time-range option's id ("yesterday" until one is chosen).
    QString selectedOptionId();
    Json getHistory() const;

    // --- State the page shows.
    bool busy() const { return m_busy; }
    const QList<Record>& records() const { return m_records; }
    const std::optional<RagWorkspaceModel>& currentWorkspace() const { return m_workspace; }
    const Record& currentRecord() const { return m_current; }
    const std::shared_ptr<ToolRegistry>& toolRegistry() const { return m_registry; }

    // The page of records older than `cursor` of the user (and of the workspace, when one is
    // current), newest first.
    static WDbQuery recordsQuery(qint64 cursor, qint64 uid, const std::optional<RagWorkspaceModel>& workspace);

    // The result text of one call, run by `registry`.
    static QCoro::Task<QString> executeToolCall(std::shared_ptr<ToolRegistry> registry, Json call);

signals:
    void redrawRequested();
    void scrollToBottomRequested();
    // The field empties.
    void inputCleared();

private:
    friend struct RagExchange;

    explicit RagController(Options options);

    QCoro::Task<void> submit(SubmitArgs args, std::shared_ptr<RagExchange> asking);
    QCoro::Task<void> initWorkspace();
    QCoro::Task<void> load();
    // Inserts a workspace row and makes it current with an empty list.
    QCoro::Task<void> startWorkspace();
    QCoro::Task<void> nameWorkspace(const QString& question);
    QCoro::Task<Record> insertRecord(RagChatRecordModel record);
    // Tool-results record and calls; none when the record could not be stored.
    QCoro::Task<std::optional<QString>> runToolCalls(const QList<Json>& calls, const RagExchange& asking);
    Json buildFrame(const QString& input, const std::optional<Recipe>& recipe, bool isToolCalls, const Json& history,
        qint64 nowMs, const RagRequest::Window& window, const QString& optionId, const Json& tools);
    void send(Json frame, Record record, int round);

    // Stream steps of one exchange.
    void onData(RagExchange& exchange, const QString& piece);
    void onTools(const std::shared_ptr<RagExchange>& exchange, const QString& text);
    void onDone(RagExchange& exchange, const Json& map);
    void onClose(RagExchange& exchange);
    void onError(RagExchange& exchange, const WException& error);
    void closeStep(RagExchange& exchange);
    void failToolsFrame(RagExchange& exchange);
    QCoro::Task<void> countAndReview();

    // Whether `exchange` is the newest request: only that one may touch the busy flag, the timer
    // and the stop handle, so a late close of an earlier one cannot end the next question.
    bool isActive(const RagExchange& exchange) const;
    void write(const Record& record, std::initializer_list<const char*> columns);
    void redraw();
    void startForceStopTimer();
    qint64 userId() const;
    bool workspaceShown(const std::optional<qint64>& workspaceId) const;

    Options m_options;
    QString m_inputText;
    Record m_current;
    bool m_busy = false;
    // Between the busy check and the flag being set a submit awaits the store.
    bool m_submitting = false;
    std::function<void()> m_stop;
    std::weak_ptr<RagExchange> m_active;
    WUiTimer m_timer;
    std::shared_ptr<ToolRegistry> m_registry;
    std::optional<RagWorkspaceModel> m_workspace;
    QList<Record> m_records;
    std::optional<QString> m_selectedOptionId;
    bool m_closed = false;
    WLogger m_logger { QStringLiteral("RagSheet") };
};
