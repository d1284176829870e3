/*
 * Runs the connection between the recorder's PCM and a recogniser. Chunks wait in a capped queue
 * until a start has stored a sink, and the next chunk then flushes them in order. Each start first
 * awaits a stop, and each stop that runs raises the generation number. Callbacks and late
 * connections compare the number they captured with the current one, which tells a connection that
 * ended by itself from one that was closed here. Failed starts wait, check the network and ask the
 * owner for a retry by signal.
 */
#include "recording/session/live_transcription.h"

#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"
#include "recording/recognisers/external_apis_transcriber.h"
#include "recording/session/live_transcriber.h"

#include <QPointer>

#include <optional>

namespace {

const WLogger& transcriptionLogger()
{
    static const WLogger logger(QStringLiteral("RecordProviderV2"));
    return logger;
}

// One slot for the whole process, built on first use; every LiveTranscription draws its
// connections from it.
std::shared_ptr<LiveTranscriber>& transcriberSlot()
{
    static std::shared_ptr<LiveTranscriber> slot;
    return slot;
}

} // namespace

LiveTranscription::LiveTranscription(QObject* parent)
    : QObject(parent)
    , m_stopFn([]() -> QCoro::Task<void> { co_return; })
{ }

LiveTranscription::~LiveTranscription() = default;

void LiveTranscription::setTranscriber(std::shared_ptr<LiveTranscriber> transcriber)
{
    transcriberSlot() = std::move(transcriber);
}

std::shared_ptr<LiveTranscriber> LiveTranscription::transcriber()
{
    // The default is created lazily, so setting null takes effect as a new ExternalApisTranscriber
    // on the next call.
    if (!transcriberSlot())
        transcriberSlot() = std::make_shared<ExternalApisTranscriber>();
    return transcriberSlot();
}

// Writes the flag directly, so unavailableChanged is not emitted here, and an open sink stays as
// it is.
void LiveTranscription::reset(Settings settings)
{
    m_settings = std::move(settings);
    clearQueue();
    m_dropped = false;
    m_unavailable = false;
}

void LiveTranscription::clearQueue()
{
    m_queue.clear();
    m_queueBytes = 0;
}

void LiveTranscription::add(const QByteArray& chunk)
{
    if (m_sink) {
        // The local reference keeps the sink alive through the loop even if a callback resets
        // m_sink meanwhile. The queue is emptied before the first add, so no held chunk can be
        // sent twice.
        const std::shared_ptr<WPcmSink> sink = m_sink;
        std::deque<QByteArray> queued = std::exchange(m_queue, {});
        m_queueBytes = 0;
        for (const QByteArray& held : queued)
            sink->add(held);
        sink->add(chunk);
        return;
    }
    m_queue.push_back(chunk);
    m_queueBytes += chunk.size();
    // Hours without a connection would otherwise hold every chunk in memory; the oldest audio
    // goes first, since the recogniser restarts from the newest anyway.
    while (m_queueBytes > kPcmQueueCapBytes && m_queue.size() > 1) {
        // The cap is 5,760,000 bytes: with chunks of 9600 bytes, 600 fit and the 601st pushes out
        // the first. The newest chunk stays even when it alone exceeds the cap.
        m_queueBytes -= m_queue.front().size();
        m_queue.pop_front();
        // The flag limits the warning to one per recording; reset() clears it.
        if (!m_dropped) {
            m_dropped = true;
            transcriptionLogger().warning(QStringLiteral("live transcription queue full: dropping the oldest audio"));
        }
    }
}

void LiveTranscription::setUnavailable(bool unavailable)
{
    if (m_unavailable == unavailable)
        return;
    m_unavailable = unavailable;
    emit unavailableChanged();
}

QCoro::Task<void> LiveTranscription::start(qint64 offsetInMs, int retry)
{
    if (m_isStarting)
        co_return;
    m_isStarting = true;
    QPointer<LiveTranscription> self(this);
    std::exception_ptr failure;
    std::optional<quint64> attempt;
    try {
        co_await stop();
        if (!self)
            co_return;
        // Read after stop() has raised it, so any later stop makes this attempt stale.
        const quint64 generation = m_generation;
        attempt = generation;
        LiveTranscribeRequest request;
        request.registerStop = [self, generation](LiveTranscribeRequest::StopFn stop) {
            if (self && generation == self->m_generation)
                self->m_stopFn = std::move(stop);
        };
        request.languageCode = m_settings.languageCode;
        // Segments are not matched against the generation, so text that a closing connection still
        // sends reaches the transcript; only its end and its error are filtered.
        request.onTranscript = [self, offsetInMs](const AudioTranscript& segment) {
            if (self)
                emit self->transcript(segment, offsetInMs);
        };
        request.onTranscribeDone = [self, generation]() {
            if (!self || generation != self->m_generation)
                return;
            // The connection is already finished, so dropping the sink sends further chunks to the
            // queue and spares the next stop a close.
            self->m_sink.reset();
            emit self->ended();
        };
        request.onTranscribeError = [self, generation](std::exception_ptr error) {
            if (!self || generation != self->m_generation)
                return;
            transcriptionLogger().error(QStringLiteral("live transcription failed: ") + describeError(error));
            emit self->ended();
        };
        request.showSpeakerLabel = m_settings.showSpeakerLabel;
        request.useDeviceTranscribe = m_settings.useDeviceTranscribe;
        const LiveTranscribeConnection connection = co_await transcriber()->transcribe(std::move(request));
        if (!self)
            co_return;
        // A stop during the await changed the generation. The connection that arrives then belongs
        // to nobody and is closed instead of stored.
        if (generation == m_generation) {
            m_sink = connection.sink;
            setUnavailable(false);
        } else if (connection.sink)
            spawn(connection.sink->close(), QStringLiteral("RecordProvider.closeStaleSink"));
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the error is kept and dealt with below.
        failure = std::current_exception();
    }
    if (failure && self) {
        transcriptionLogger().error(QStringLiteral("live transcription did not start: ") + describeError(failure));
        // A start that a stop overtook says nothing about the recogniser.
        if (attempt == m_generation && !WException::from(failure).isCancelledError())
            setUnavailable(true);
        co_await WUiClock::instance().delay(ConfigProviderExtension::inForce().transcriptNetworkErrorRefreshMs());
        if (!self)
            co_return;
        const bool online = co_await CommonApis::isNetworkAvailable();
        if (!self)
            co_return;
        // Retry 0 asks for 1 and retry 50 asks for 51, the last one. The flag is cleared before
        // the signal because a slot may call start() directly, which would otherwise return at its
        // guard.
        if (online && !m_sink && retry <= 50) {
            m_isStarting = false;
            emit retryWanted(offsetInMs, retry + 1);
            co_return;
        }
    }
    if (self)
        m_isStarting = false;
}

QCoro::Task<void> LiveTranscription::stop()
{
    if (m_isStopping)
        co_return;
    m_isStopping = true;
    // Whatever the closed connection reports from now on was caused here.
    ++m_generation;
    QPointer<LiveTranscription> self(this);
    const std::shared_ptr<WPcmSink> sink = m_sink;
    // Copied into this coroutine's frame, so the callable outlives its own coroutine even if
    // m_stopFn is replaced or this object is destroyed during an await.
    const auto stopFn = m_stopFn;
    if (sink) {
        std::exception_ptr failure;
        try {
            co_await sink->close();
            co_await WUiClock::instance().delay(200);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            transcriptionLogger().error(QStringLiteral("closing live transcription failed: ") + describeError(failure));
    }
    std::exception_ptr stopFailure;
    try {
        // Runs even when no sink was open or closing it failed; errors from both steps are logged
        // and never reach the caller.
        co_await stopFn();
    } catch (...) {
        stopFailure = std::current_exception();
    }
    if (stopFailure)
        transcriptionLogger().error(
            QStringLiteral("stopping live transcription failed: ") + describeError(stopFailure));
    if (!self)
        co_return;
    // A connection opened meanwhile keeps its sink.
    if (m_sink == sink)
        m_sink.reset();
    // Back to a no-op, so the next stop does not call the same function again.
    m_stopFn = []() -> QCoro::Task<void> { co_return; };
    m_isStopping = false;
}
