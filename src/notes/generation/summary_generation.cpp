/*
 * Runs a note's text stream and saves its result. submit starts a request and wires the callbacks:
 * pieces append to ws_output of m_currentItem, an error or a close settles ws_status, and a close
 * then runs recordWsResult, which stores the text as the note's answer, and setupReview. A serial
 * number marks the latest stream, so late callbacks of an older one are dropped. One timer serves
 * first the delayed Stop button, then the stall check. After release the controller deletes itself
 * once no request or save is pending.
 */
#include "notes/generation/summary_generation.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/ws/ws_chat_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/w_exception.h"
#include "kit/w_future_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "notes/generation/review_utils_extension.h"
#include "notes/store/note_provider.h"
#include "shell/w_event_emitter_extension.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace NME = NoteModelExtension;

namespace {

// The random suffix gives each controller a key of its own, so that one controller's saved result
// does not block another's.
QString generationOnceKey()
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString key = QStringLiteral("summary_page_");
    for (int i = 0; i < 6; ++i)
        key += alphabet.at(int(QRandomGenerator::global()->bounded(alphabet.size())));
    return key;
}

bool generationIsBlank(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

} // namespace

SummaryGeneration::Timing& SummaryGeneration::timing()
{
    static Timing value;
    return value;
}

SummaryGeneration::SummaryGeneration(NoteModel note, QObject* parent)
    : QObject(parent)
    , m_currentItem(note)
    , m_opening(std::move(note))
    , m_onceKey(generationOnceKey())
{ }

SummaryGeneration::~SummaryGeneration()
{
    m_timer.cancel();
}

void SummaryGeneration::setCurrentItem(NoteModel note)
{
    m_currentItem = std::move(note);
    emit changed();
}

// Built on the first call by passing the opening note through its request form, then kept.
// recordWsResult reads the earlier template, language and clip from it.
NoteModel& SummaryGeneration::cacheItem()
{
    if (!m_cacheItem)
        m_cacheItem = NME::fromRequest(NME::toRequest(m_opening));
    return *m_cacheItem;
}

void SummaryGeneration::releaseOnce()
{
    // Frees the key so that recordWsResult can save again; until then a controller records one
    // result.
    WFnUtils::removeOnce(m_onceKey);
}

void SummaryGeneration::submit(Json request, bool isTranslate)
{
    request["v"] = 3;
    if (m_isRequesting)
        return;
    std::optional<QString> language;
    if (const auto it = request.find("language"); it != request.end() && it->is_string())
        language = QString::fromStdString(it->get<std::string>());
    // Read before the request is moved away. An absent clip stays nullopt, which later keeps the
    // cached one, while an array without strings gives an empty list that replaces it.
    std::optional<QStringList> clip;
    if (const auto it = request.find("clip"); it != request.end() && it->is_array()) {
        QStringList texts;
        for (const Json& entry : *it) {
            if (entry.is_string())
                texts << QString::fromStdString(entry.get<std::string>());
        }
        clip = texts;
    }
    // The opening note's decoded output is taken before the first stream changes it.
    cacheItem();
    m_isRequesting = true;
    m_isStoppedByUser = false;
    m_isStreaming = true;
    m_currentItem.ws = true;
    m_currentItem.ws_status = QStringLiteral("loading");
    emit changed();

    // If stream 1 closes late while m_serial is already 2, its callbacks see the difference and do
    // nothing.
    const quint64 serial = ++m_serial;
    clearTimer(false);
    QPointer<SummaryGeneration> self(this);
    m_timer = WUiClock::instance().singleShot(timing().stopDelayMs, this, [this] {
        m_showStop = true;
        emit changed();
    });

    // Each callback checks that the controller still exists and that its stream is the latest.
    const auto current = [self, serial] { return self && self->m_serial == serial; };
    WsStreamCallbacks callbacks;
    callbacks.onData = [self, current, serial](const QString& text) {
        if (current())
            self->handleWsOnData(serial, text);
    };
    callbacks.onError = [self, current](const WException& error) {
        if (!current())
            return;
        self->m_isRequesting = false;
        // The error is set before the close handling, which changes only "loading" and "creating"
        // and so leaves the message in place.
        self->handleOnWsError(error);
        self->handleOnWsClose();
        self->clearTimer();
        self->finishIfReleased();
    };
    callbacks.onDone = [self, current](const Json&) {
        if (!current())
            return;
        self->handleOnWsDone();
        self->m_canceller = nullptr;
    };
    callbacks.onClose = [self, current, language, clip] {
        if (!current())
            return;
        self->m_isRequesting = false;
        self->handleOnWsClose();
        self->clearTimer();
        // Raised before the save is spawned, so a release in the meantime cannot delete the
        // controller under it.
        ++self->m_pendingSaves;
        spawn(
            [self, language, clip]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                co_await self->recordWsResult(language, clip);
                if (!self)
                    co_return;
                --self->m_pendingSaves;
                self->setupReview();
                self->finishIfReleased();
            },
            QStringLiteral("SummaryGeneration.save"));
    };
    callbacks.onEnd = [self, current] {
        if (!current())
            return;
        self->m_isRequesting = false;
        self->m_canceller = nullptr;
        self->finishIfReleased();
    };
    callbacks.canceller = [self, current](std::function<void()> cancel) {
        if (!current())
            return;
        // A Stop that came before the connection could be cancelled takes effect now.
        if (self->m_isStoppedByUser)
            cancel();
        else
            self->m_canceller = std::move(cancel);
    };
    WsChatApis& apis = WsChatApis::instance();
    if (isTranslate)
        spawn(apis.createTranslateWithStream(std::move(request), std::move(callbacks), timing().watchdogMs),
            QStringLiteral("SummaryGeneration.translate"));
    else
        spawn(apis.createSummaryWithStream(std::move(request), std::move(callbacks), std::nullopt, timing().watchdogMs),
            QStringLiteral("SummaryGeneration.summary"));
}

void SummaryGeneration::handleWsOnData(quint64 serial, const QString& text)
{
    m_currentItem.ws_status = QStringLiteral("creating");
    if (!m_currentItem.ws_output)
        m_currentItem.ws_output = QString();
    m_currentItem.ws_output->append(text);
    emit pieceAppended(text);
    emit changed();
    clearTimer(false);
    // Each piece restarts the stall wait. When it runs out the stream is cancelled without marking
    // a user stop, and status "creating" lets a following close keep the text received so far.
    m_timer = WUiClock::instance().singleShot(timing().stallMs, this, [this, serial] {
        if (m_serial == serial)
            handleStop();
    });
}

void SummaryGeneration::handleOnWsError(const WException& error)
{
    m_currentItem.ws_status = QStringLiteral("error");
    m_currentItem.error_message = error.displayMessage();
    emit changed();
}

void SummaryGeneration::handleOnWsDone()
{
    clearTimer();
}

// Still "loading" means no text arrived, which becomes an error: cancelled after a user stop,
// timed out otherwise. "creating" is cleared, which setupReview needs to accept the note. An
// existing "error" stays.
void SummaryGeneration::handleOnWsClose()
{
    m_canceller = nullptr;
    const QString status = m_currentItem.ws_status.value_or(QString());
    if (status == QLatin1String("loading")) {
        m_currentItem.error_message
            = wTr(m_isStoppedByUser ? Msg::commonCancelled : Msg::commonRequestTimeoutErrorDescription);
        m_currentItem.ws_status = QStringLiteral("error");
    } else if (status == QLatin1String("creating")) {
        m_currentItem.ws_status.reset();
    }
    m_showStop = false;
    m_isStreaming = false;
    emit changed();
}

void SummaryGeneration::stopByUser()
{
    m_isStoppedByUser = true;
    handleStop();
}

void SummaryGeneration::handleStop()
{
    // Taken out of the member before the call, so a second stop finds nothing to cancel. If no
    // canceller has arrived yet, a user stop is remembered in m_isStoppedByUser.
    std::function<void()> cancel = std::move(m_canceller);
    m_canceller = nullptr;
    if (cancel)
        cancel();
}

// With showUpdate false a visible Stop button stays and no signal goes out, as suits callers that
// start the next timer straight away.
void SummaryGeneration::clearTimer(bool showUpdate)
{
    m_timer.cancel();
    m_timer = WUiTimer();
    if (showUpdate && m_showStop) {
        m_showStop = false;
        emit changed();
    }
}

QCoro::Task<void> SummaryGeneration::recordWsResult(std::optional<QString> language, std::optional<QStringList> clip)
{
    QPointer<SummaryGeneration> self(this);
    // Both are noted before the first wait: serial later reveals a newer stream, hasId chooses
    // between updating and adding.
    const quint64 serial = m_serial;
    const bool hasId = m_currentItem.id.has_value();
    bool first = false;
    // The key is used up even if the checks below reject the stream, so a retry needs
    // releaseOnce() before its result can be saved.
    WFnUtils::once(m_onceKey, [&first] { first = true; })();
    if (!first)
        co_return;
    // A stream that ended in an error keeps its error view: its partial text is not a note.
    if (!m_currentItem.ws.value_or(false) || m_currentItem.ws_status == QStringLiteral("error")
        || generationIsBlank(m_currentItem.ws_output))
        co_return;
    const Output cached = NME::lazyData(cacheItem());
    // Built afresh with only the fields set here. The request's language and clip win over cached
    // ones: "fr" requested over "en" cached saves "fr".
    Output output;
    output.template_id = cached.template_id;
    output.template_type = cached.template_type;
    output.note = cached.note;
    output.answer = m_currentItem.ws_output;
    output.language = language ? language : cached.language;
    output.clip = clip ? *clip : cached.clip;
    NoteModel note = m_currentItem;
    NME::setLazyData(note, output);
    note.ws_status.reset();
    note.ws = false;
    note.ws_output.reset();
    note.error_message.reset();
    m_currentItem = note;
    emit changed();

    // The result is already in m_currentItem and signalled; with no store mounted it stays in
    // memory only.
    QPointer<NoteProvider> provider = NoteProvider::find();
    if (!provider)
        co_return;
    NoteModel stored;
    if (hasId) {
        Json changes = Json::object();
        // Only the content is sent as a change, and the options ask for the time stamp to be left
        // alone.
        changes["content"] = NME::toRequest(note).value("content", Json(nullptr));
        NotePartialUpdateOptions options;
        options.updateTimeStamp = false;
        stored = co_await provider->partialUpdate(note, std::move(changes), std::move(options));
    } else {
        stored = co_await provider->add(note);
        WEventEmitterExtension::emitAddedNote(stored);
    }
    if (!self)
        co_return;
    if (self->m_serial != serial) {
        // A newer stream started meanwhile: it keeps streaming into the stored note.
        const NoteModel& streaming = self->m_currentItem;
        stored.ws = streaming.ws;
        stored.ws_status = streaming.ws_status;
        stored.ws_output = streaming.ws_output;
        stored.error_message = streaming.error_message;
    }
    self->setCurrentItem(stored);
}

void SummaryGeneration::setupReview()
{
    // An unset status, as left by a good close, or "success" passes; "loading" from a newer
    // stream, "creating" and "error" do not count as finished work.
    const std::optional<QString>& status = m_currentItem.ws_status;
    if (status && *status != QLatin1String("success"))
        return;
    // The saved note carries the text as its answer; an unsaved one still in its stream buffer.
    NoteModel note = m_currentItem;
    if (NME::lazyContent(note).isEmpty())
        return;
    ReviewUtilsExtension::countAndReview(ReviewUtilsExtension::isActive(), timing().reviewDelayMs, timing().reviewDelayMs);
}

void SummaryGeneration::release()
{
    if (m_released)
        return;
    m_released = true;
    // Detached so that the parent's destruction does not take the controller along while a stream
    // or save is unfinished.
    setParent(nullptr);
    if (m_showStop || m_isRequesting) {
        // Only the Stop timer goes with the page; a stall timer keeps guarding the stream.
        if (m_currentItem.ws_status != QStringLiteral("creating"))
            clearTimer(false);
        m_showStop = false;
    }
    finishIfReleased();
}

void SummaryGeneration::finishIfReleased()
{
    // Checked once the current callbacks are through: a stream's end and its close may come in
    // one turn, and the close still has a result to save.
    if (!m_released)
        return;
    // The check is repeated at each stream end and finished save, so one that fails now is made
    // again later. Passing this as context drops the call if the controller is already gone.
    QTimer::singleShot(0, this, [this] {
        if (!m_isRequesting && m_pendingSaves == 0)
            deleteLater();
    });
}
