/*
 * Sends selected transcript segments to the translation service and emits the translated copies,
 * leaving it to the listener to apply them. The cancel token doubles as the busy flag: translate()
 * sets it before its first await, and cancel() or the end of the request clears it. Languages are
 * read when a request is built, so a change affects only later requests.
 */
#include "recording/session/live_translation.h"

#include "data/net/rest/service_apis.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "recording/transcript/live_transcript_merge.h"

#include <nlohmann/json.hpp>

#include <QPointer>

void LiveTranslation::setLanguages(bool translatable, QString from, QString to)
{
    m_translatable = translatable;
    m_from = std::move(from);
    m_to = std::move(to);
}

void LiveTranslation::setTarget(bool translatable, QString to)
{
    m_translatable = translatable;
    m_to = std::move(to);
}

void LiveTranslation::cancel()
{
    // The member is cleared before the token is cancelled, so a new request can start without
    // waiting for the old one to unwind.
    if (const std::shared_ptr<WCancelToken> token = std::exchange(m_cancelToken, nullptr))
        token->cancel();
}

QCoro::Task<void> LiveTranslation::translate(QList<AudioTranscript> segments, bool includeLast, Options options)
{
    using Json = nlohmann::ordered_json;
    // Equal languages, such as the default en-US for both, count as inactive.
    if (!isActive() || m_cancelToken)
        co_return;
    const QList<AudioTranscript> selected
        = LiveTranscriptMerge::selectForTranslation(segments, includeLast, options.containsTranslated);
    if (selected.isEmpty())
        co_return;
    const std::shared_ptr<WCancelToken> token = WCancelToken::create();
    m_cancelToken = token;
    // The bound runs on the kit's clock, so a stop never waits longer than it says.
    WUiTimer bound;
    if (options.timeoutMs)
        bound = WUiClock::instance().singleShot(*options.timeoutMs, nullptr,
            [token] { token->cancel(WException(QStringLiteral("error"), QStringLiteral("translation timed out"))); });
    QPointer<LiveTranslation> self(this);
    Json texts = Json::array();
    // A segment without content sends an empty text, which keeps one entry per selected segment.
    for (const AudioTranscript& segment : selected)
        texts.push_back(WJson::fromText(segment.content.value_or(QString())));
    Json body = Json::object();
    body["list"] = std::move(texts);
    body["from"] = WJson::fromText(m_from);
    body["to"] = WJson::fromText(m_to);
    body["is_final"] = options.isFinal;
    std::exception_ptr failure;
    try {
        const Json answer = co_await TranslateApis::create(std::move(body), token);
        const QList<AudioTranscript> copies = LiveTranscriptMerge::translatedCopies(selected, answer);
        // The token is still held here, so a translate() called from a listener is dropped.
        if (self)
            emit self->translated(copies);
    } catch (...) {
        failure = std::current_exception();
    }
    // Stops the timer on success and failure alike, before it can cancel a request that has ended.
    bound.cancel();
    if (failure)
        WLogger(QStringLiteral("RecordProviderV2"))
            .warning(QStringLiteral("translation failed: ") + describeError(failure));
    // After a cancel() the member may already hold a newer request's token, which must stay.
    if (self && self->m_cancelToken == token)
        self->m_cancelToken.reset();
}
