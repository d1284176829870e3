/*
 * Opens a realtime transcription session and passes its events to the request's callbacks. The
 * stop operation and the event handlers are registered before the connection is awaited, so both
 * cover the set-up too. They reach the sink through a shared holder that is filled once the
 * connection succeeds, while a shared stopped flag tells the resumed set-up that a stop came in
 * meanwhile. A failed set-up ends in cancellation, then the fallback recogniser, then the error
 * callback with a rethrow, whichever applies first.
 */
#include "recording/recognisers/realtime_recogniser.h"

#include "kit/async/spawn.h"
#include "kit/net/common_apis.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "recording/recognisers/e_realtime_transcriber.h"
#include "recording/recognisers/recogniser_sessions.h"
#include "recording/recognisers/recogniser_settings.h"
#include "recording/transcript/audio_transcript_extension.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Non-integers are parsed from their text, so "1500" gives 1500, while "12.5" or a missing value
// gives none.
std::optional<qint64> realtimeInteger(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    bool ok = false;
    const qint64 n = (value->is_string() ? QString::fromStdString(value->get<std::string>()) : WJson::textForm(*value))
                         .toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

QCoro::Task<void> realtimeCloseAndDispose(QPointer<ERealtimeTranscriber> transcriber)
{
    // The pointer is tested again after the await because the transcriber may be destroyed while
    // close() is suspended.
    if (transcriber)
        co_await transcriber->close();
    if (transcriber)
        transcriber->deleteLater();
}

void realtimeCloseSink(const std::shared_ptr<std::shared_ptr<WPcmSink>>& holder)
{
    // The holder is still empty during set-up, in which case there is nothing to close.
    if (const std::shared_ptr<WPcmSink> sink = *holder)
        spawn([sink]() -> QCoro::Task<void> { co_await sink->close(); }, QStringLiteral("RealtimeRecogniser.sink"));
}

} // namespace

RealtimeRecogniser::RealtimeRecogniser(std::shared_ptr<LiveRecogniser> fallback)
    : m_fallback(std::move(fallback))
{ }

std::optional<AudioTranscript> RealtimeRecogniser::toSegment(const Json& event)
{
    if (!event.is_object())
        return std::nullopt;
    const Json* text = WJson::find(event, "text");
    const QString content = text ? (text->is_string() ? QString::fromStdString(text->get<std::string>())
                                                      : WJson::textForm(*text))
                                 : QString();
    if (content.isEmpty())
        return std::nullopt;
    AudioTranscript segment;
    segment.start_ms = realtimeInteger(WJson::find(event, "audio_start"));
    // Whole seconds, rounded toward zero: 2750 ms gives 2. Without a usable "audio_start" this is
    // 0 and start_ms stays empty.
    segment.start = segment.start_ms ? *segment.start_ms / 1000 : 0;
    segment.content = content;
    const Json* type = WJson::find(event, "message_type");
    // Anything but an exact "FinalTranscript" counts as pending, including a missing type.
    segment.is_pending = !(type && type->is_string() && type->get<std::string>() == "FinalTranscript");
    if (const Json* words = WJson::find(event, "words"); words && words->is_array()) {
        QList<AudioTranscriptWord> list;
        for (const Json& map : *words) {
            AudioTranscriptWord word;
            if (map.is_object()) {
                word.timestamp = AudioTranscriptExtension::readDecimal(WJson::find(map, "start"));
                word.confidence = AudioTranscriptExtension::readDecimal(WJson::find(map, "confidence"));
                if (const Json* wordText = WJson::find(map, "text"))
                    word.content = wordText->is_string() ? QString::fromStdString(wordText->get<std::string>())
                                                         : WJson::textForm(*wordText);
            }
            // An entry that is not an object is still appended as a default word, so the list
            // keeps the length and order of the event's array.
            list.append(word);
        }
        segment.words = list;
    }
    return segment;
}

QCoro::Task<LiveTranscribeConnection> RealtimeRecogniser::start(LiveTranscribeRequest request)
{
    QPointer<ERealtimeTranscriber> transcriber = new ERealtimeTranscriber(recogniserSessions());
    const auto sinkHolder = std::make_shared<std::shared_ptr<WPcmSink>>();
    const auto stopped = std::make_shared<bool>(false);
    request.registerStop([transcriber, sinkHolder, stopped]() -> QCoro::Task<void> {
        *stopped = true;
        // Spawned rather than awaited, so the caller of stop waits for the sink's close but not
        // for the transcriber's.
        spawn(realtimeCloseAndDispose(transcriber), QStringLiteral("ERealtimeTranscriber.close"));
        if (const std::shared_ptr<WPcmSink> sink = *sinkHolder) {
            try {
                co_await sink->close();
            } catch (...) {
            }
        }
    });

    // Copied out because the handlers outlive this coroutine's request, which may also be moved
    // into the fallback.
    const auto onError = request.onTranscribeError;
    transcriber->on(QStringLiteral("error"), [sinkHolder, onError](const Json& error) {
        const QString text = error.is_string() ? QString::fromStdString(error.get<std::string>()) : WJson::textForm(error);
        RecogniserSettings::transcribeLogger().warning(QStringLiteral("onError: ") + text);
        realtimeCloseSink(sinkHolder);
        if (onError)
            onError(std::make_exception_ptr(WException(QStringLiteral("error"), text)));
        spawn(CommonApis::log(Json { { "type", "assembly_error" }, { "error", WJson::toStdString(text) } }),
            QStringLiteral("RealtimeRecogniser.log"));
    });
    const auto onDone = request.onTranscribeDone;
    transcriber->on(QStringLiteral("done"), [sinkHolder, onDone](const Json&) {
        if (onDone)
            onDone();
        realtimeCloseSink(sinkHolder);
    });
    const auto onTranscript = request.onTranscript;
    transcriber->on(QStringLiteral("transcript"), [onTranscript](const Json& event) {
        if (const std::optional<AudioTranscript> segment = toSegment(event); segment && onTranscript)
            onTranscript(*segment);
    });

    std::exception_ptr failure;
    try {
        co_await transcriber->create(request.languageCode);
        // A stop may have run, or the transcriber may be gone, while create() was suspended;
        // either one turns a successful connection into a cancellation.
        if (transcriber && !*stopped) {
            *sinkHolder = transcriber->sink();
            co_return LiveTranscribeConnection { QString(), *sinkHolder };
        }
        throw WException::createCancelException();
    } catch (...) {
        // Kept for later because C++ forbids co_await inside a catch handler, and the fallback
        // below has to be awaited.
        failure = std::current_exception();
    }
    RecogniserSettings::transcribeLogger().warning(
        QStringLiteral("onError(api error): ") + RecogniserSettings::loggable(failure));
    if (transcriber)
        transcriber->deleteLater();
    const WException error = WException::from(failure);
    // A stopped session has no owner left: neither a fallback nor a callback.
    if (*stopped)
        throw WException::createCancelException();
    if (error.canFallback && m_fallback) {
        // The fallback gets the same request, with its registerStop and callbacks, so it can
        // register a stop of its own.
        request.showSpeakerLabel = false;
        co_return co_await m_fallback->start(std::move(request));
    }
    if (onError)
        onError(failure);
    std::rethrow_exception(failure);
}
