/*
 * Carries a question through a streaming request and keeps the resulting records in the local
 * database, grouped by workspace. submit checks the input, makes sure a workspace exists, builds
 * the frame, stores a record and hands both to send; the stream's steps then arrive with the
 * exchange they belong to. A tools frame leads back into submit, with the results of the calls as
 * the next input, until a round limit is reached. m_submitting covers the awaits before a question
 * is sent and m_busy the stream after it, and a new question is refused while either is set.
 * m_active tells which exchange may still change the busy flag, the timer and m_stop; an older one
 * can still complete its own record.
 */
#include "chat/rag/rag_controller.h"

#include "chat/agent/agent_tools.h"
#include "chat/agent/skill_provider.h"
#include "chat/agent/tool_registry.h"
#include "chat/rag/rag_exchange.h"
#include "chat/rag/rag_request.h"
#include "chat/store/chat_provider.h"
#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/db/db_tables.h"
#include "data/extensions/rag_chat_model_extension.h"
#include "data/net/ws/ws_chat_apis.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_map_utils.h"
#include "kit/w_string_utils.h"
#include "shell/services/account_services.h"

#include <QCoreApplication>

namespace RX = RagChatModelExtension;

namespace {

using Json = nlohmann::ordered_json;

const QString kRagWorkspaceKey = QStringLiteral("rag_workspace_id");
// Holds the id of the selected option as text, not a point in time.
const QString kRagTimeKey = QStringLiteral("rag_time");

// Expects a live exception, so callers pass std::current_exception() from inside a catch block.
QString ragErrorText(std::exception_ptr error)
{
    return WException::from(std::move(error)).message;
}

// The calls of a "tools" frame, or none when the frame is not one the app runs: text that is no
// JSON list, too large, too many calls, or a call without a text "name".
std::optional<QList<Json>> ragToolCalls(const QString& text)
{
    // The limit is on UTF-8 bytes, not characters: "é" counts as 2. Checking it first means that
    // oversized text is not parsed at all.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > RagController::kMaxToolsTextBytes)
        return std::nullopt;
    // With exceptions turned off, bad text comes back as a discarded value, which has to be tested
    // before any other use.
    const Json decoded = Json::parse(bytes.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array() || qsizetype(decoded.size()) > RagController::kMaxToolCalls)
        return std::nullopt;
    QList<Json> calls;
    for (const Json& element : decoded) {
        Json call = WMapUtils::castToPayload(element);
        const auto name = call.find("name");
        // One bad call refuses the whole list, so the valid calls beside it do not run either.
        if (name == call.end() || !name->is_string())
            return std::nullopt;
        calls.append(std::move(call));
    }
    // An empty array ends here as an empty list, which is a different outcome from nullopt.
    return calls;
}

// Builds the row for a partial update, so a write names just the columns it means to change. A
// column that toJson leaves out becomes an explicit null; the contains test is needed because
// reading a missing key of a const object is undefined.
Json ragColumns(const RagChatRecordModel& record, std::initializer_list<const char*> columns)
{
    const Json all = record.toJson();
    Json row = Json::object();
    for (const char* column : columns)
        row[column] = all.contains(column) ? all[column] : Json();
    return row;
}

} // namespace

// The coroutines call shared_from_this(), which throws unless a shared_ptr already owns the
// object, so instances have to be made here.
std::shared_ptr<RagController> RagController::create(Options options)
{
    return std::shared_ptr<RagController>(new RagController(std::move(options)));
}

RagController::RagController(Options options)
    : m_options(std::move(options))
    , m_current(std::make_shared<RagChatRecordModel>())
{
    // The placeholder keeps m_current non-null before the first question, so close and handleStop
    // can read it without a check. It has no id, so write skips it.
    m_current->stat = 0;
    m_current->input = QString();
    if (!m_options.initTools)
        m_options.initTools = [] { return initTools(); };
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &RagController::close);
}

RagController::~RagController()
{
    // shared_from_this() throws once destruction has begun, so nothing that close calls may rely
    // on it.
    close();
}

qint64 RagController::userId() const
{
    if (const WUserProvider* provider = WKeys::find<WUserProvider>(); provider && provider->user())
        return provider->user()->id.value_or(-1);
    // A missing user and a user without an id both give -1. Records saved in that state carry uid
    // -1 and are found again by the same value.
    return -1;
}

void RagController::redraw()
{
    if (mounted())
        emit redrawRequested();
}

bool RagController::workspaceShown(const std::optional<qint64>& workspaceId) const
{
    // Without a chosen workspace any id matches, just as recordsQuery then leaves out the
    // workspace filter.
    return !m_workspace || m_workspace->id == workspaceId;
}

bool RagController::isActive(const RagExchange& exchange) const
{
    // m_active is a weak reference: once its exchange is gone, lock() gives null and no exchange
    // counts as active.
    return m_active.lock().get() == &exchange;
}

void RagController::write(const Record& record, std::initializer_list<const char*> columns)
{
    // A record without an id has no row to update.
    if (!record || !record->id)
        return;
    // The row is copied from the record before the task starts, so later changes to the record
    // need a write of their own. Callers do not wait for the result.
    spawn(WDb::instance().updateById(ragColumns(*record, columns), *record->id, dbRagChatRecordTable()),
        QStringLiteral("RagSheet.write"));
}

// --- Opening and closing.

QCoro::Task<void> RagController::open()
{
    // Keeps the controller alive across the awaits below, even if its last outside owner lets go
    // meanwhile.
    std::shared_ptr<RagController> keep = shared_from_this();
    try {
        co_await initWorkspace();
        co_await load();
    } catch (...) {
        m_logger.error(QStringLiteral("failed to load records: ") + ragErrorText(std::current_exception()));
    }
    // The stored thread is loaded first to learn whether it holds records. If it does, opening
    // starts a fresh thread; if it is empty, it is used again. While an answer is running,
    // handleCreateWorkspace returns at once and the loaded thread stays on show.
    if (!m_records.isEmpty())
        co_await handleCreateWorkspace();
}

void RagController::close()
{
    // Both aboutToQuit and the destructor lead here, so the second call has to do nothing.
    if (m_closed)
        return;
    m_closed = true;
    m_timer.cancel();
    // onData keeps the pieces in memory alone, so an answer cut short by closing has its text
    // stored here. Its stat is not written.
    if (m_current->id && RX::isWsCreating(*m_current))
        write(m_current, { "output" });
}

QCoro::Task<void> RagController::initWorkspace()
{
    std::optional<qint64> id;
    try {
        id = WStorageUtils::getInt(kRagWorkspaceKey);
    } catch (...) {
        // A stored value that cannot be read counts as no workspace.
        id.reset();
    }
    if (!id)
        co_return;
    // If the row no longer exists this leaves m_workspace empty, and load then lists the user's
    // records from all workspaces.
    m_workspace = co_await WDb::instance().getById(*id, dbRagWorkspaceTable());
}

// Pages by id instead of by offset: with 41 as the oldest id loaded, the next page starts at 40 or
// below, so records added at the top meanwhile cause no repeats or gaps. The arguments must stay
// in the order of the placeholders: cursor, uid, workspace.
WDbQuery RagController::recordsQuery(qint64 cursor, qint64 uid, const std::optional<RagWorkspaceModel>& workspace)
{
    WDbQuery query;
    query.where = QStringLiteral("id < ? AND uid = ?");
    query.whereArgs = { cursor, uid };
    if (workspace) {
        *query.where += QStringLiteral(" AND workspace_id = ?");
        query.whereArgs.push_back(workspace->id.value_or(-1));
    }
    query.orderBy = QStringLiteral("id DESC");
    query.limit = kPageSize;
    return query;
}

QCoro::Task<void> RagController::load()
{
    // The list runs from newest to oldest, so its last entry is the cursor for the next page.
    const qint64 cursor = m_records.isEmpty() ? kNoCursor : m_records.last()->id.value_or(kNoCursor);
    const WDbQuery query = recordsQuery(cursor, userId(), m_workspace);
    const QList<RagChatRecordModel> rows = co_await WDb::instance().getAll(dbRagChatRecordTable(), query);
    for (const RagChatRecordModel& row : rows) {
        // The answer still streaming shows live rather than as a cut-off copy.
        if (m_busy && m_current->id && m_current->id == row.id) {
            // Sharing the pointer instead of copying the row lets the pieces added by onData
            // appear in the reloaded list.
            m_records.append(m_current);
            continue;
        }
        auto record = std::make_shared<RagChatRecordModel>(row);
        // A row still marked as loading, other than the one handled above, is shown as cancelled.
        // The change is made in memory and not written back.
        if (RX::isLoading(*record)) {
            record->stat = 1;
            record->message = wTr(Msg::commonCancelled);
        }
        m_records.append(std::move(record));
    }
    redraw();
}

QCoro::Task<void> RagController::startWorkspace()
{
    RagWorkspaceModel workspace;
    workspace.uid = userId();
    const qint64 id = co_await WDb::instance().insert(workspace, dbRagWorkspaceTable());
    const std::optional<RagWorkspaceModel> stored = co_await WDb::instance().getById(id, dbRagWorkspaceTable());
    // All store steps come before the members change, so if one throws, the shown thread and its
    // records stay as they were.
    co_await WStorageUtils::putInt(kRagWorkspaceKey, id);
    m_workspace = stored ? *stored : workspace;
    m_records.clear();
    redraw();
}

QCoro::Task<void> RagController::handleCreateWorkspace()
{
    // A thread that is still empty is used again, so repeated taps do not pile up empty
    // workspaces.
    if (m_busy || m_submitting || (m_workspace && m_records.isEmpty()))
        co_return;
    std::shared_ptr<RagController> keep = shared_from_this();
    if (m_options.stopSpeech)
        m_options.stopSpeech();
    try {
        co_await startWorkspace();
    } catch (...) {
        m_logger.error(QStringLiteral("failed to create workspace: ") + ragErrorText(std::current_exception()));
    }
}

QCoro::Task<void> RagController::handleTapHistory()
{
    if (!m_options.workspaceSheet)
        co_return;
    std::shared_ptr<RagController> keep = shared_from_this();
    const std::optional<RagWorkspaceModel> chosen = co_await m_options.workspaceSheet(m_workspace);
    // Picking the thread already on show changes nothing, so its list is neither cleared nor read
    // again.
    if (!chosen || (m_workspace && m_workspace->id == chosen->id))
        co_return;
    // A thread left without a single question is not kept.
    const std::optional<qint64> abandoned
        = m_workspace && m_records.isEmpty() && !m_busy && !m_submitting ? m_workspace->id : std::nullopt;
    try {
        // A failure here is logged and the switch goes on; the stored id then still names the
        // earlier choice.
        co_await WStorageUtils::putInt(kRagWorkspaceKey, chosen->id.value_or(-1));
    } catch (...) {
        m_logger.error(QStringLiteral("failed to store workspace: ") + ragErrorText(std::current_exception()));
    }
    if (abandoned) {
        try {
            // The table decides, not the list: it may not have been read yet.
            WDbQuery held;
            held.where = QStringLiteral("workspace_id = ?");
            held.whereArgs = { *abandoned };
            // One row is enough to prove that the thread is in use.
            held.limit = 1;
            const QList<RagChatRecordModel> any = co_await WDb::instance().getAll(dbRagChatRecordTable(), held);
            if (any.isEmpty())
                co_await WDb::instance().deleteById(*abandoned, dbRagWorkspaceTable());
        } catch (...) {
            m_logger.error(
                QStringLiteral("failed to delete empty workspace: ") + ragErrorText(std::current_exception()));
        }
    }
    // Both the workspace and the cleared list must be in place before load, which takes its filter
    // and its cursor from them.
    m_workspace = chosen;
    m_records.clear();
    redraw();
    try {
        co_await load();
    } catch (...) {
        m_logger.error(QStringLiteral("failed to load records: ") + ragErrorText(std::current_exception()));
    }
}

QCoro::Task<void> RagController::nameWorkspace(const QString& question)
{
    // The first question with text names the thread, and later ones leave the name alone. A recipe
    // can be submitted without any text, in which case the thread stays unnamed for now.
    if (!m_workspace || !m_workspace->name.value_or(QString()).isEmpty() || question.trimmed().isEmpty())
        co_return;
    const QString name = WStringUtils::truncate(question, kWorkspaceNameLength);
    m_workspace->name = name;
    try {
        Json row = Json::object();
        row["name"] = name.toStdString();
        co_await WDb::instance().updateById(row, m_workspace->id.value_or(-1), dbRagWorkspaceTable());
    } catch (...) {
        m_logger.error(QStringLiteral("failed to update workspace name: ") + ragErrorText(std::current_exception()));
    }
}

void RagController::handleOptionSelected(const QString& id)
{
    spawn(WStorageUtils::putString(kRagTimeKey, id), QStringLiteral("RagSheet.time"));
    // Set without waiting for the store, so the next question uses the new choice at once.
    m_selectedOptionId = id;
    redraw();
}

// Reads the store on first use and then answers from m_selectedOptionId. Nothing stored, or a
// failed read, falls back to kYesterday.
QString RagController::selectedOptionId()
{
    if (!m_selectedOptionId) {
        try {
            m_selectedOptionId = WStorageUtils::getString(kRagTimeKey).value_or(RagRequest::kYesterday);
        } catch (...) {
            m_selectedOptionId = RagRequest::kYesterday;
        }
    }
    return RagRequest::optionOf(*m_selectedOptionId).id;
}

RagController::Json RagController::getHistory() const
{
    return RagRequest::history(m_records, ConfigProviderExtension::inForce().maxHistory());
}

// --- Submit.

QCoro::Task<void> RagController::handleSubmit(SubmitArgs args)
{
    QCoro::Task<void> task = submit(std::move(args), nullptr);
    co_await std::move(task);
}

QCoro::Task<void> RagController::handleRegenerate(Record record)
{
    if (m_busy || m_submitting || !record)
        co_return;
    // submit takes the recipe id from m_current and resets that record, so it has to be set before
    // the call.
    m_current = record;
    SubmitArgs args;
    // For a recipe record this is the title. submit looks the recipe up by its id and sends the
    // prompt instead; if the recipe is no longer listed, the title itself is sent.
    args.input = record->input;
    args.isRegenerate = true;
    QCoro::Task<void> task = submit(std::move(args), nullptr);
    co_await std::move(task);
}

QCoro::Task<RagController::Record> RagController::insertRecord(RagChatRecordModel record)
{
    const qint64 id = co_await WDb::instance().insert(record, dbRagChatRecordTable());
    // Reading the row back picks up whatever the database filled in. If that yields nothing, the
    // given record is used with the new id, which later writes need.
    std::optional<RagChatRecordModel> stored = co_await WDb::instance().getById(id, dbRagChatRecordTable());
    if (!stored) {
        stored = record;
        stored->id = id;
    }
    co_return std::make_shared<RagChatRecordModel>(std::move(*stored));
}

// Serves three cases: a new question, a regenerated one and the results of tool calls. asking is
// the exchange whose tools frame led here and is null for the user's own questions. The task ends
// once the request has been started, not when the answer is complete.
QCoro::Task<void> RagController::submit(SubmitArgs args, std::shared_ptr<RagExchange> asking)
{
    std::shared_ptr<RagController> keep = shared_from_this();
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();

    std::optional<Recipe> recipe = args.recipe;
    if (args.isRegenerate) {
        // A regenerated answer ignores any recipe in the arguments and goes by the id stored with
        // its record.
        recipe.reset();
        if (m_current->recipe_id) {
            for (const Recipe& candidate : Recipes::list()) {
                if (candidate.id == *m_current->recipe_id) {
                    recipe = candidate;
                    break;
                }
            }
        }
    }
    QString question = args.input ? *args.input : m_inputText.trimmed();
    const SkillProvider* skills = SkillProvider::find();
    const int enabledSkills = skills ? skills->countEnabled() : 0;
    const bool isToolResults = args.toolCalls && !args.toolCalls->isEmpty() && asking;

    // A recipe brings its own prompt and tool results are generated, so the checks for empty and
    // overlong text apply to typed questions.
    if (!isToolResults && !recipe) {
        if (question.isEmpty()) {
            WLoadingUtils::showToast(wTr(Msg::sheetChatPleaseEnterAPrompt));
            co_return;
        }
        const qint64 maxLength = config.maxPromptLength();
        // size() counts UTF-16 units, so an emoji outside the basic plane counts as 2 towards the
        // limit.
        if (question.size() > maxLength) {
            WLoadingUtils::showToast(wTr(
                Msg::sheetChatPromptTooLongMaxLength, { { QStringLiteral("max_length"), QString::number(maxLength) } }));
            co_return;
        }
    }
    // Tool results continue a question that is already running and would be turned away here while
    // m_busy is still set.
    if (!isToolResults && (m_busy || m_submitting))
        co_return;
    // A timer started by the last piece of the previous stream could otherwise fire in the middle
    // of this submission and call handleStop.
    m_timer.cancel();

    // Everything from here to the busy flag awaits the store; no other question may slip in.
    m_submitting = !isToolResults;
    // A conversation always belongs to a workspace, so it can be found again.
    if (!isToolResults && !args.isRegenerate && !m_workspace) {
        try {
            co_await startWorkspace();
        } catch (...) {
            // The question still goes ahead, and its record is stored without a workspace id.
            m_logger.error(QStringLiteral("failed to create workspace: ") + ragErrorText(std::current_exception()));
        }
    }

    // One instant serves the window, the frame's "now" and the time zone offset, so they cannot
    // disagree around midnight.
    const qint64 nowMs = WDayUtils::now();
    const QString optionId = selectedOptionId();
    const RagRequest::Window window = RagRequest::windowOf(optionId, nowMs);

    Record record;
    if (isToolResults) {
        const std::optional<QString> results = co_await runToolCalls(*args.toolCalls, *asking);
        // No result means that the record for the results could not be stored. Nothing is sent, so
        // the busy flag has to be released here.
        if (!results) {
            m_busy = false;
            redraw();
            co_return;
        }
        question = *results;
        // runToolCalls has made its new record current. The next answer goes into that same
        // record, so its input holds the results and its output the reply to them.
        record = m_current;
    }

    Json tools;
    try {
        QCoro::Task<std::shared_ptr<ToolRegistry>> building = m_options.initTools();
        std::shared_ptr<ToolRegistry> registry = co_await std::move(building);
        if (!registry)
            throw WException(QStringLiteral("error"), QStringLiteral("no registry"));
        m_registry = registry;
        // The registry is kept in either case, but its schemas are offered to the server just when
        // at least one skill is enabled.
        if (enabledSkills > 0)
            tools = registry->getToolSchemas();
    } catch (...) {
        m_logger.error(QStringLiteral("failed to init tools register: ") + ragErrorText(std::current_exception()));
        // A failed setup does not stop the question; it is sent with null tools.
        tools = Json();
    }

    // Before the new record joins the list and before a regenerated one is reset.
    const Json history = getHistory();
    Json frame = buildFrame(
        recipe ? recipe->prompt : question, recipe, isToolResults, history, nowMs, window, optionId, tools);

    // The input of a tool round is a JSON list of results, which would make no sensible name.
    if (!isToolResults)
        co_await nameWorkspace(question);

    if (!isToolResults) {
        if (args.isRegenerate) {
            // Regenerating resets the record in place and keeps its id, so the new answer later
            // overwrites the same row.
            m_current->output = QString();
            m_current->stat = 0;
            record = m_current;
        } else {
            RagChatRecordModel fresh;
            fresh.uid = userId();
            fresh.stat = 0;
            // The record shows the recipe's title, while the frame carries its prompt.
            fresh.input = recipe ? args.recipeTitle.value_or(recipe->title) : question;
            fresh.workspace_id = m_workspace ? m_workspace->id : std::nullopt;
            fresh.recipe_id = recipe ? std::optional<QString>(recipe->id) : std::nullopt;
            try {
                record = co_await insertRecord(fresh);
            } catch (...) {
                m_logger.error(QStringLiteral("failed to create record: ") + ragErrorText(std::current_exception()));
                // Left set, this flag would turn away all later questions.
                m_submitting = false;
                co_return;
            }
            m_current = record;
        }
    }

    // No await stands between these two lines, so there is no moment at which both flags are clear
    // and another question could slip in.
    m_submitting = false;
    m_busy = true;
    // A regenerated record is already in the list, and runToolCalls has added its own. New records
    // go to the front because the list runs newest first.
    if (!args.isRegenerate && !isToolResults)
        m_records.prepend(record);
    m_inputText.clear();
    emit inputCleared();
    if (mounted())
        emit scrollToBottomRequested();
    redraw();
    // The user's question is sent as round 0 and the results of its first tool calls as round 1;
    // onTools checks this count against its limit.
    send(std::move(frame), record, asking && isToolResults ? asking->round + 1 : 0);
}

// The recipe id and the tools are sent as null when there are none, whereas an unknown region is
// sent as an empty string.
RagController::Json RagController::buildFrame(const QString& input, const std::optional<Recipe>& recipe,
    bool isToolCalls, const Json& history, qint64 nowMs, const RagRequest::Window& window, const QString& optionId,
    const Json& tools)
{
    Json frame = Json::object();
    frame["now"] = RagRequest::nowText(nowMs).toStdString();
    frame["input"] = input.toStdString();
    frame["v"] = 3;
    frame["recipe_id"] = recipe ? Json(recipe->id.toStdString()) : Json();
    frame["is_tool_calls"] = isToolCalls;
    frame["history"] = history;
    frame["type"] = optionId.toStdString();
    frame["created_at"] = window.createdAt;
    frame["end_at"] = window.endAt;
    frame["timezone"] = RagRequest::timezoneName().toStdString();
    frame["timezone_offset"] = RagRequest::timezoneOffsetHours(nowMs);
    const std::optional<WDeviceData>& device = WDeviceUtils::deviceData();
    frame["region"] = device ? device->country.toStdString() : std::string();
    frame["tools"] = tools;
    return frame;
}

void RagController::send(Json frame, Record record, int round)
{
    auto exchange = std::make_shared<RagExchange>();
    exchange->controller = shared_from_this();
    exchange->record = std::move(record);
    // The exchange keeps the registry it was sent with, so its calls run there even if a later
    // submission replaces m_registry.
    exchange->registry = m_registry;
    exchange->round = round;
    // Set before the request starts, because the stream's steps compare themselves with it. From
    // here on the previous exchange no longer counts as active.
    m_active = exchange;
    spawn(WsChatApis::instance().createRagWithStream(
              std::move(frame), exchange->callbacks(), ConfigProviderExtension::inForce().wsTimeout()),
        QStringLiteral("RagSheet.stream"));
}

// --- Tool round trips.

QCoro::Task<std::optional<QString>> RagController::runToolCalls(const QList<Json>& calls, const RagExchange& asking)
{
    RagChatRecordModel fresh;
    fresh.uid = userId();
    fresh.stat = 0;
    fresh.input = QString();
    // The thread of the question that asked, whichever workspace shows now.
    fresh.workspace_id = asking.record ? asking.record->workspace_id : std::nullopt;
    // Type 2 marks a record whose input holds tool results instead of a question.
    fresh.type = 2;
    Record record;
    try {
        record = co_await insertRecord(fresh);
    } catch (...) {
        m_logger.error(QStringLiteral("failed to create record: ") + ragErrorText(std::current_exception()));
        co_return std::nullopt;
    }
    m_current = record;
    // A record that belongs to another thread is stored but kept out of the list on show.
    if (workspaceShown(record->workspace_id))
        m_records.prepend(record);
    redraw();

    // The calls run one after another and the list so far is written after each. With three calls
    // the input grows from one entry to three, so finished results are not lost if a later call is
    // interrupted.
    Json results = Json::array();
    for (const Json& call : calls) {
        QCoro::Task<QString> running = executeToolCall(asking.registry, call);
        const QString result = co_await std::move(running);
        Json entry = Json::object();
        entry["id"] = call.contains("id") ? call["id"] : Json();
        entry["name"] = call.contains("name") ? call["name"] : Json();
        entry["result"] = result.toStdString();
        results.push_back(std::move(entry));
        // By default dump throws on invalid UTF-8; with replace, a tool that returns broken text
        // cannot end the whole round.
        record->input = QString::fromStdString(results.dump(-1, ' ', false, Json::error_handler_t::replace));
        write(record, { "input" });
        redraw();
    }
    co_return record->input.value_or(QString());
}

// Failures come back as the result text instead of as an exception, so the server learns of them
// and the remaining calls still run.
QCoro::Task<QString> RagController::executeToolCall(std::shared_ptr<ToolRegistry> registry, Json call)
{
    Json arguments = Json::object();
    // "args" wins over "arguments", but a null does not count: with {"args": null, "arguments":
    // {"q": "x"}} the second one is used.
    if (call.contains("args") && !call["args"].is_null())
        arguments = WMapUtils::castToPayload(call["args"]);
    else if (call.contains("arguments") && !call["arguments"].is_null())
        arguments = WMapUtils::castToPayload(call["arguments"]);
    if (!registry)
        co_return QStringLiteral("Error: tool registry not initialized");
    // value() throws on anything but an object. ragToolCalls has already found a "name" in the
    // call, so it is one.
    const Json name = call.value("name", Json());
    const QString toolName = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
    try {
        QCoro::Task<QString> running = registry->executeTool(toolName, std::move(arguments));
        co_return co_await std::move(running);
    } catch (...) {
        co_return ragErrorText(std::current_exception());
    }
}

// --- Stream steps.

void RagController::startForceStopTimer()
{
    // Each piece starts the wait anew, so the stop comes after a silence of the full delay and not
    // after a total running time.
    m_timer.cancel();
    m_timer = WUiClock::instance().singleShot(ConfigProviderExtension::inForce().forceStopDelay(), this, [this] {
        // Drops the handle of the timer that has just fired before handleStop runs.
        m_timer = WUiTimer();
        handleStop();
    });
}

void RagController::onData(RagExchange& exchange, const QString& piece)
{
    const Record& record = exchange.record;
    // The text is collected even when the view is gone or another exchange has taken over; the
    // redraw and the timer below depend on both.
    record->output = record->output.value_or(QString()) + piece;
    if (!mounted() || !isActive(exchange))
        return;
    redraw();
    if (ConfigProviderExtension::inForce().forceStopEnabled())
        startForceStopTimer();
}

void RagController::onTools(const std::shared_ptr<RagExchange>& exchange, const QString& text)
{
    if (exchange->ignore)
        return;
    // Just the first tools frame of an exchange is acted on, so its calls cannot run twice.
    exchange->ignore = true;
    if (!isActive(*exchange))
        return;
    // The asking request is left to end by itself; stopping it would touch nothing.
    m_stop = nullptr;
    const std::optional<QList<Json>> calls = ragToolCalls(text);
    // With a limit of 3, for example, frames at rounds 0, 1 and 2 are run and one at round 3 is
    // refused, which ends a model that keeps asking for tools.
    if (!calls || exchange->round >= kMaxToolRounds) {
        failToolsFrame(*exchange);
        return;
    }
    const Record& record = exchange->record;
    record->output = text;
    record->stat = 2;
    // Type 1 is a question answered by tool calls. Type 3 is a record of tool results (2) that was
    // itself answered by further calls.
    record->type = record->type.value_or(0) == 2 ? 3 : 1;
    write(record, { "message", "stat", "output", "type" });
    redraw();
    if (calls->isEmpty()) {
        m_busy = false;
        redraw();
    }
    SubmitArgs args;
    args.toolCalls = *calls;
    // The exchange goes along because the next round needs its round number, its registry and the
    // workspace of its record.
    spawn(submit(std::move(args), exchange), QStringLiteral("RagSheet.toolResults"));
}

void RagController::failToolsFrame(RagExchange& exchange)
{
    m_logger.error(QStringLiteral("tool calls refused"));
    // Marks the exchange as settled, so a later onError or closeStep does not change the record
    // again.
    exchange.ended = true;
    const Record& record = exchange.record;
    if (record->message.value_or(QString()).isEmpty())
        record->message = wTr(Msg::messageTmpError);
    record->stat = 1;
    write(record, { "message", "stat", "output" });
    m_timer.cancel();
    m_busy = false;
    redraw();
}

void RagController::onDone(RagExchange& exchange, const Json& map)
{
    const Record& record = exchange.record;
    QString answer = record->output.value_or(QString());
    if (map.is_object()) {
        // A final "output" replaces the pieces collected so far; a value that is not text is kept
        // as its JSON. Without one, the collected pieces are the answer.
        if (const auto output = map.find("output"); output != map.end() && !output->is_null())
            answer = output->is_string() ? QString::fromStdString(output->get<std::string>())
                                         : QString::fromStdString(output->dump());
    }
    const bool toolCalls = map.is_object() && map.value("tool_calls", Json()) == true;
    // When the request ended in tool calls, the record is onTools' concern and must not be
    // overwritten here.
    if (!toolCalls) {
        record->output = answer;
        record->stat = 2;
        write(record, { "message", "stat", "output" });
    }
    if (!mounted())
        return;
    redraw();
    // The busy flag is not released here but in onClose.
    if (isActive(exchange))
        m_timer.cancel();
    spawn([self = shared_from_this()]() -> QCoro::Task<void> { co_await self->countAndReview(); },
        QStringLiteral("RagSheet.review"));
}

QCoro::Task<void> RagController::countAndReview()
{
    if (WUserProvider* user = WKeys::find<WUserProvider>())
        co_await user->increaseProcessCount();
    else
        co_await WStorageUtils::increaseProcessCount();
    // Read after the increase above, so the count includes the answer just finished.
    const qint64 count = WStorageUtils::processCount();
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    // If a count appears in both lists, the built-in dialog wins and the customized one is not
    // shown.
    if (config.showBuiltinReviewDialogProcessCount().contains(count)) {
        spawn(WReviewUtils::instance().requestReview(int(kReviewDelayMs)), QStringLiteral("RagSheet.review"));
    } else if (config.showCustomizedReviewDialogOnProcessCount().contains(count)) {
        WUiClock::instance().singleShot(kReviewDelayMs, this, [this] {
            // Checked again because the view may have gone during the delay.
            if (!mounted())
                return;
            spawn(Services::get<AccountServices>().showCustomizeReview(WKeys::instance().navigatorKey.currentWidget()),
                QStringLiteral("RagSheet.customizeReview"));
        });
    }
}

void RagController::closeStep(RagExchange& exchange)
{
    // Marks the exchange as ended and returns if it already was, so a record is settled once
    // however many closing events arrive.
    if (std::exchange(exchange.ended, true))
        return;
    if (isActive(exchange))
        m_stop = nullptr;
    const Record& record = exchange.record;
    // Text that arrived before the stream closed is kept as a finished answer. A record that
    // onDone has already completed keeps its stat.
    if (RX::isWsCreating(*record)) {
        record->stat = 2;
    } else if (RX::isLoading(*record)) {
        // No text, or only blanks: nothing to keep as an answer.
        if (record->message.value_or(QString()).isEmpty())
            record->message = wTr(Msg::messageTmpError);
        record->stat = 1;
    }
    write(record, { "message", "stat", "output" });
    redraw();
}

void RagController::onClose(RagExchange& exchange)
{
    closeStep(exchange);
    if (!isActive(exchange))
        return;
    // Reached even when closeStep had nothing left to do, since the flag has to be released in
    // that case too.
    m_busy = false;
    redraw();
}

void RagController::onError(RagExchange& exchange, const WException& error)
{
    if (exchange.ended)
        return;
    const Record& record = exchange.record;
    // A message already present is kept, such as the cancelled text that handleStop sets, so
    // stopping an answer does not show up as an error.
    if (record->message.value_or(QString()).isEmpty())
        record->message = error.displayMessage();
    record->stat = 1;
    write(record, { "message", "stat", "output" });
    redraw();
    // Marks the exchange as ended, so a close that follows the error leaves the record alone.
    closeStep(exchange);
    if (!isActive(exchange))
        return;
    m_busy = false;
    redraw();
    m_timer.cancel();
}

void RagController::handleStop()
{
    // Set before the stop runs, because the steps it may trigger fill in a message just where
    // there is none.
    if (m_current->message.value_or(QString()).isEmpty())
        m_current->message = wTr(Msg::commonCancelled);
    // m_stop is emptied before the call, so a second stop, even one made from inside the first,
    // finds nothing to run.
    if (std::function<void()> stop = std::exchange(m_stop, nullptr))
        stop();
    if (ChatProvider* chats = ChatProvider::find())
        chats->setLoading(false);
}
