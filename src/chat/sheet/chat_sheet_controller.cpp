/*
 * Takes a question from the input field to a stored answer. submit() checks the text and builds
 * the JSON request, then either waits for one plain call or starts a stream whose pieces go to a
 * ChatExchange. Both paths first set the provider's loading flag, which turns further questions
 * away, and add a pending record under a time-based key. A single timer first delays the stop
 * control and later forces a stop when a stream goes quiet. The coroutines can outlive the
 * controller, so they work on local copies of the store and provider pointer and test a QPointer
 * before touching members after a wait.
 */
#include "chat/sheet/chat_sheet_controller.h"

#include "chat/sheet/chat_exchange.h"
#include "chat/tts/tts_utils.h"
#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/chat_record_model_extension.h"
#include "data/net/ws/ws_chat_apis.h"
#include "kit/async/spawn.h"
#include "kit/net/w_cancel_token.h"
#include "kit/net/w_request.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_map_utils.h"
#include "notes/store/note_provider.h"
#include "sources/model/source_display_values.h"
#include "sources/store/source_provider.h"

namespace {

using Json = nlohmann::ordered_json;

// "history": the newest answered exchanges, newest first, at most `limit`.
Json sheetHistory(const QList<ChatRecordModel>& records, qint64 limit)
{
    // Records that are not a success are skipped without using up the limit: with a limit of 2, a
    // failed record followed by A, B and C gives A and B. A limit of 0 gives an empty array. The
    // response is the output's JSON dumped to a string, not a nested object.
    Json history = Json::array();
    for (const ChatRecordModel& record : records) {
        if (qint64(history.size()) >= limit)
            break;
        if (!ChatRecordModelExtension::isSuccess(record))
            continue;
        const Output output = record.output.value_or(Output {});
        history.push_back(
            { { "input", record.input.value_or(QString()).toStdString() }, { "response", output.toJson().dump() } });
    }
    return history;
}

QString sheetErrorText(std::exception_ptr error)
{
    return WException::from(std::move(error)).message;
}

} // namespace

// Members are initialised in the order the class declares them, and this list depends on it: the
// store is looked up from m_notebook, and the toggle is built on *m_tts.
ChatSheetController::ChatSheetController(NotebookModel notebook, Params params, Options options, QObject* parent)
    : QObject(parent)
    , m_notebook(std::move(notebook))
    , m_params(std::move(params))
    , m_store(options.store ? *options.store : ChatProvider::getStoreByNotebook(m_notebook))
    , m_provider(ChatProvider::find())
    , m_tts(options.tts ? options.tts : &TtsUtils::instance())
    , m_ttsToggle(std::make_shared<TtsToggle>(*m_tts))
{
    // The first source is copied once, so later changes to the source list do not alter what
    // citationsPossible() answers for this sheet.
    if (SourceProvider* sources = SourceProvider::find()) {
        const QList<SourceModel> current = sources->currentList();
        if (!current.isEmpty())
            m_currentSource = current.first();
    }
    // An answer still running when the sheet reopens keeps its stop control.
    m_showStop = loading();
}

ChatSheetController::~ChatSheetController()
{
    close();
}

bool ChatSheetController::loading() const
{
    return m_provider && m_provider->loading();
}

bool ChatSheetController::citationsPossible() const
{
    return m_currentSource && SourceTraits::citationEnabled(*m_currentSource);
}

QCoro::Task<void> ChatSheetController::open()
{
    // Taken before the first wait, because the controller may be destroyed while the chat loads;
    // the pointer lives in the coroutine and then reads null.
    QPointer<ChatSheetController> self(this);
    // Speech follows the interface language; set once per sheet.
    QString tag = WRequestDetail::languageTag();
    if (tag.trimmed().isEmpty())
        tag = QStringLiteral("en-US");
    spawn(m_tts->configure(tag), QStringLiteral("ChatSheet.tts"));
    // A failed load is reported and goes no further, so loaded() is still emitted and the initial
    // message is still sent.
    try {
        if (m_provider)
            co_await m_provider->start(m_notebook, m_store);
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("ChatSheet.open"));
    }
    // Both tests are needed: close() can run while the object still exists, and then nothing more
    // may be repaired or sent.
    if (!self || m_closed)
        co_return;
    // Has to come before the initial message is submitted, since the repair looks only at the
    // first record of the list and a new question would take that place.
    repairNewest();
    m_opened = true;
    emit loaded();
    if (m_params.submitWhenInit && !m_params.initialMessage.value_or(QString()).isEmpty())
        co_await submit(*m_params.initialMessage);
}

// An answer that was streaming when the sheet or the app closed becomes an answer with the text
// it had; one that never got text stays as it is.
void ChatSheetController::repairNewest()
{
    // While the provider is loading, the newest record may belong to a stream that is still
    // running, and a repair would overwrite a live answer.
    if (!m_provider || m_provider->loading() || m_provider->list().isEmpty())
        return;
    const ChatRecordModel& newest = m_provider->list().first();
    if (newest.ws != true || !ChatRecordModelExtension::isWsCreating(newest))
        return;
    ChatRecordModel repaired = newest;
    Output output;
    output.answer = repaired.ws_output.value_or(QString());
    repaired.output = output;
    // Without the ws mark the record fails the check above on the next open, so it is repaired
    // only once.
    repaired.ws.reset();
    repaired.ws_status.reset();
    spawn(m_provider->update(repaired, m_store), QStringLiteral("ChatSheet.repair"));
}

void ChatSheetController::close()
{
    if (m_closed)
        return;
    // Set first, so that a later clearTimer() leaves m_showStop as it was at closing.
    m_closed = true;
    m_timer.cancel();
    // The lambda holds its own share of the toggle, because the controller may be gone before
    // speech has stopped.
    spawn([toggle = m_ttsToggle]() -> QCoro::Task<void> { co_await toggle->stop(); },
        QStringLiteral("ChatSheet.ttsStop"));
    if (m_provider)
        m_provider->flush();
    if (!m_showStop)
        spawn([store = m_store]() mutable -> QCoro::Task<void> { co_await store.close(); },
            QStringLiteral("ChatSheet.closeBox"));
}

Json ChatSheetController::buildRequest(
    const QString& question, const QList<qint64>& sources, const QList<qint64>& notes) const
{
    const bool local = m_notebook.is_local.value_or(false);
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    Json request = Json::object();
    request["sources"] = Json(std::vector<qint64>(sources.begin(), sources.end()));
    request["notes"] = Json(std::vector<qint64>(notes.begin(), notes.end()));
    request["input"] = question.toStdString();
    request["history"] = sheetHistory(m_provider ? m_provider->list() : QList<ChatRecordModel> {}, config.maxHistory());
    // A local notebook is sent as -1; any other sends its id, or null when it has none.
    request["nid"] = local ? Json(-1) : (m_notebook.id ? Json(*m_notebook.id) : Json());
    request["with_notes"] = true;
    request["v"] = 3;
    const PreferenceModel preference = m_provider ? m_provider->currentPreference() : PreferenceModel {};
    request["preference"] = WMapUtils::clearNull(preference.toJson());
    if (local) {
        request["is_setup"] = true;
        request["setup_id"] = m_notebook.share_stat ? Json(*m_notebook.share_stat) : Json();
    }
    // Left out entirely when the parameters carry no ids, unlike "sources" and "notes", which are
    // present even as empty arrays.
    if (m_params.sourceIds)
        request["source_ids"] = Json(std::vector<qint64>(m_params.sourceIds->begin(), m_params.sourceIds->end()));
    return request;
}

QCoro::Task<void> ChatSheetController::submit(QString text)
{
    QPointer<ChatSheetController> self(this);
    const QString question = text.trimmed();
    QList<qint64> sources;
    QList<qint64> notes;
    if (SourceProvider* provider = SourceProvider::find()) {
        for (const SourceModel& source : provider->getPinnedSourcesByNotebook(m_notebook)) {
            if (source.id)
                sources.append(*source.id);
        }
    }
    if (NoteProvider* provider = NoteProvider::find()) {
        for (const NoteModel& note : co_await provider->getPinnedNotesByNotebook(m_notebook)) {
            if (note.id)
                notes.append(*note.id);
        }
    }
    // Tested after the wait for the notes, as another question may have started meanwhile. From
    // here until the chosen path calls setLoading(true) nothing waits on outside work, so two
    // quick submits cannot both get through.
    if (!self || !m_provider || m_provider->loading())
        co_return;
    if (question.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::sheetChatPleaseEnterAPrompt));
        co_return;
    }
    // The length is that of the trimmed text in UTF-16 units, so many emoji count as two. A text
    // exactly at the limit is accepted.
    const qint64 maxLength = ConfigProviderExtension::inForce().maxPromptLength();
    if (question.size() > maxLength) {
        WLoadingUtils::showToast(wTr(
            Msg::sheetChatPromptTooLongMaxLength, { { QStringLiteral("max_length"), QString::number(maxLength) } }));
        co_return;
    }
    // A forced stop still armed for the previous stream would otherwise fire during this question
    // and end it.
    clearTimer();
    // The key identifies the exchange from the moment it is added; both paths put it on the
    // pending record.
    const qint64 key = WDayUtils::now();
    m_cancelToken = WCancelToken::create();
    // Built before the pending record is added, so the history holds only earlier exchanges.
    Json request = buildRequest(question, sources, notes);
    // An unset citation preference takes the streaming path, as does false.
    if (m_provider->currentPreference().citation == true)
        co_await submitRest(key, std::move(request), question);
    else
        co_await submitStream(key, std::move(request), question);
}

QCoro::Task<void> ChatSheetController::submitRest(qint64 key, Json request, QString question)
{
    // Runs on when the sheet closes: the answer still lands in the box and loading ends.
    QPointer<ChatSheetController> self(this);
    QPointer<ChatProvider> provider = m_provider;
    ChatStore store = m_store;
    const std::shared_ptr<WCancelToken> token = m_cancelToken;
    ChatRecordModel pending;
    pending.key = key;
    pending.nid = m_notebook.id;
    pending.input = question;
    provider->setLoading(true);
    std::optional<QString> failure;
    try {
        // The record that add() returns replaces the local one, so a later failure is written onto
        // the stored version. The field is cleared only after this succeeds; if adding fails, the
        // user's text stays.
        pending = co_await provider->add(pending, store);
        if (self) {
            emit inputCleared();
            emit scrollToBottomRequested();
            startStopControlTimer();
        }
        WRestCallOptions options;
        options.cancelToken = token;
        QCoro::Task<ChatRecordModel> call = WsChatApis::create(std::move(request), options);
        ChatRecordModel answer = co_await std::move(call);
        // Gives the answer the pending record's key, by which the sheet's list recognises both as
        // the same exchange.
        answer.key = key;
        if (provider)
            co_await provider->update(answer, store);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the text is kept here and the
        // failed record is written after the block.
        failure = sheetErrorText(std::current_exception());
    }
    if (failure && provider) {
        pending.error_message = *failure;
        try {
            co_await provider->update(pending, store);
        } catch (...) {
            // Reported without rethrowing, so that the loading flag below is still cleared; left
            // set, it would make submit() drop every later question.
            reportUncaughtError(std::current_exception(), QStringLiteral("ChatSheet.rest"));
        }
    }
    if (provider) {
        provider->flush();
        provider->setLoading(false);
    }
    if (self) {
        // stop() clears the loading flag before this call has finished, so a newer question may
        // already have put its own token here; that one must stay.
        if (m_cancelToken == token)
            m_cancelToken.reset();
        emit scrollToBottomRequested();
        clearTimer();
    }
}

QCoro::Task<void> ChatSheetController::submitStream(qint64 key, Json request, QString question)
{
    // Runs on when the sheet closes while the record is stored: the stream still starts.
    QPointer<ChatSheetController> self(this);
    QPointer<ChatProvider> provider = m_provider;
    const ChatStore store = m_store;
    ChatRecordModel pending;
    pending.key = key;
    pending.ws_status = QStringLiteral("loading");
    // This mark is what repairNewest() looks for if the app closes before the answer is complete.
    pending.ws = true;
    pending.nid = m_notebook.id;
    pending.input = question;
    provider->setLoading(true);
    try {
        pending = co_await provider->add(pending, store);
    } catch (...) {
        // Without its record the answer has nowhere to go: no stream, and the next question may
        // be asked.
        const QString text = WException::from(std::current_exception()).displayMessage();
        // The removal is spawned because a handler cannot wait for it. The input field keeps its
        // text, as inputCleared() is emitted only after a successful add.
        if (provider) {
            // The list took the record before the write failed; it would wait there forever.
            spawn(provider->remove(pending, store), QStringLiteral("ChatSheet.dropPending"));
            provider->setLoading(false);
        }
        if (self)
            clearTimer();
        WLoadingUtils::showError(text);
        co_return;
    }
    if (!provider)
        co_return;
    if (self) {
        emit inputCleared();
        emit scrollToBottomRequested();
        startStopControlTimer();
    }
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    // The controller pointer is null here if the sheet closed during the add; the exchange has its
    // own store and provider and the stream runs without a sheet.
    auto exchange = std::make_shared<ChatExchange>(pending, store, provider, self.data());
    WsChatApis& apis = WsChatApis::instance();
    // Spawned rather than awaited, so submit() can return while the answer is still arriving. The
    // loading flag is not cleared here.
    if (config.useStreamV2())
        spawn(apis.createChatWithStream(std::move(request), exchange->callbacks(), config.wsTimeout()),
            QStringLiteral("ChatSheet.stream"));
    else
        spawn(apis.createWithStream(std::move(request), exchange->callbacks(), config.wsTimeout()),
            QStringLiteral("ChatSheet.stream"));
}

// Each member is emptied before its content is used, so a stop function that calls back into
// stop() or forgetStopFunction() finds nothing left and is not destroyed while it runs. With
// nothing running, the call only clears the loading flag.
void ChatSheetController::stop()
{
    if (std::function<void()> stopFunction = std::exchange(m_stopFunction, nullptr))
        stopFunction();
    if (std::shared_ptr<WCancelToken> token = std::exchange(m_cancelToken, nullptr))
        token->cancel(QStringLiteral("cancelled"));
    if (m_provider)
        m_provider->setLoading(false);
}

void ChatSheetController::setShowStop(bool show)
{
    if (m_showStop == show)
        return;
    m_showStop = show;
    emit showStopChanged(show);
}

void ChatSheetController::clearTimer(bool hideStop)
{
    m_timer.cancel();
    if (hideStop && m_showStop && !m_closed)
        setShowStop(false);
}

// The control appears only after 1000 ms: a plain call that ends after 600 ms cancels the timer
// through clearTimer(), and the control never flashes up.
void ChatSheetController::startStopControlTimer()
{
    m_timer.cancel();
    m_timer = WUiClock::instance().singleShot(kStopControlDelayMs, this, [this] { setShowStop(true); });
}

// Works as a watchdog that each piece restarts. With a delay of 10 s, pieces at 0, 8 and 16 s move
// the forced stop to 26 s; a longer silence ends the stream through stop().
void ChatSheetController::pieceArrived()
{
    clearTimer(false);
    m_timer = WUiClock::instance().singleShot(
        ConfigProviderExtension::inForce().forceStopDelay(), this, [this] { stop(); });
}
