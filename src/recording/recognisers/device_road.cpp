/*
 * Runs live transcription through the platform's speech channel. start asks for permission, picks
 * a locale, registers a listener and starts the channel, then returns the listener's key with a
 * sink for the audio. Chunks given to the sink go to the channel in pairs; results come back to
 * the listener, which marks them pending or final, sets their times and hands them to the
 * request's onTranscript.
 */
#include "recording/recognisers/device_road.h"

#include "kit/ui/w_ui_clock.h"
#include "platform/speech/w_speech_recognition.h"
#include "recording/recognisers/method_channel_ios_emit.h"
#include "recording/transcript/audio_transcript_extension.h"
#include "ui_kit/speech/stt_utils.h"

#include <QDateTime>

namespace {

using Json = nlohmann::ordered_json;

// The listener stays registered during this delay, so results that still arrive after a stop
// request are delivered.
constexpr qint64 kDeviceStopDelayMs = 1000;

// Joins chunks in pairs; with permission refused it takes everything and sends nothing.
class DevicePcmSink final : public WPcmSink {
public:
    explicit DevicePcmSink(bool feeding)
        : m_feeding(feeding)
    { }
    void add(const QByteArray& chunk) override
    {
        if (!m_feeding || m_closed)
            return;
        if (m_pending.isEmpty()) {
            m_pending = chunk;
            return;
        }
        // Chunks A, B, C, D go out as AB and CD. m_pending is emptied here, so the next chunk
        // opens a new pair; an empty chunk cannot open one.
        QByteArray pair = std::exchange(m_pending, QByteArray());
        pair.append(chunk);
        MethodChannelIosEmit::instance().addToTranscribe(pair);
    }
    QCoro::Task<void> close() override
    {
        // A last chunk without a partner is not sent.
        m_closed = true;
        m_pending.clear();
        co_return;
    }

private:
    bool m_feeding;
    bool m_closed = false;
    QByteArray m_pending;
};

// The timing of one device session's results.
struct DeviceRoadState {
    // Clock reading at the start of the session; pending results are timed from it.
    qint64 startedAt = 0;
    // Offset of the current run of pending results; 0 means that no run is open.
    qint64 pendingMs = 0;
    // The last result that had text, whether pending or final.
    std::optional<AudioTranscript> lastSegment;
    int finalCount = 0;
};

} // namespace

DeviceRoad::DeviceRoad(NowMs now)
    : m_now(std::move(now))
{ }

qint64 DeviceRoad::now() const
{
    // A clock given to the constructor wins; without one, the UI clock is used when it is set by
    // hand, and the system time otherwise.
    if (m_now)
        return m_now();
    return WUiClock::instance().isManual() ? WUiClock::instance().now() : QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<void> DeviceRoad::reset()
{
    MethodChannelIosEmit& channel = MethodChannelIosEmit::instance();
    // Takes effect at once, without the delay of the stop that start registers.
    channel.stopTranscribe();
    channel.clearListener();
    co_return;
}

QCoro::Task<bool> DeviceRoad::isOk(QString languageCode)
{
    // Resolved the same way as in start, so the answer is for the locale a session would use.
    const QString locale = co_await _getTranscribeWithAppleLocale(languageCode);
    Json options = Json::object();
    options["locale"] = locale.toStdString();
    const bool ok = co_await MethodChannelIosEmit::instance().isOk(options);
    co_return ok;
}

QCoro::Task<QString> DeviceRoad::_getTranscribeWithAppleLocale(QString languageCode)
{
    try {
        // The list is fetched once and kept for later calls.
        if (!m_deviceLocales) {
            const std::shared_ptr<WSpeechRecognition> recognition = WSpeechRecognition::instance();
            m_deviceLocales = co_await recognition->locales();
        }
        const QList<WSpeechLocaleName>& locales = *m_deviceLocales;
        for (const WSpeechLocaleName& locale : locales) {
            if (locale.localeId == languageCode)
                co_return locale.localeId;
        }
        // Without an exact match, the first of the two in the device's order wins: for "fr-FR" and
        // a list of de-DE, en-GB, en-US the result is en-GB.
        for (const WSpeechLocaleName& locale : locales) {
            if (locale.localeId == QLatin1String("en-US") || locale.localeId == QLatin1String("en-GB"))
                co_return locale.localeId;
        }
        co_return QStringLiteral("en-US");
    } catch (...) {
        // On failure the list is dropped so that the next call asks again, and the requested code
        // is used unchanged.
        m_deviceLocales.reset();
    }
    co_return languageCode;
}

QCoro::Task<LiveTranscribeConnection> DeviceRoad::start(LiveTranscribeRequest request)
{
    const bool permitted = co_await SttUtils::instance().requestPermission();
    const QString listenerKey = QString::number(QDateTime::currentMSecsSinceEpoch());
    // The caller still gets a connection, but no listener is set up and registerStop is not
    // called.
    if (!permitted)
        co_return LiveTranscribeConnection { listenerKey, std::make_shared<DevicePcmSink>(false) };

    const QString locale = co_await _getTranscribeWithAppleLocale(request.languageCode);
    auto state = std::make_shared<DeviceRoadState>();
    state->startedAt = now();
    const auto onTranscript = request.onTranscript;
    // The handler may outlive this road: it keeps its own copy of the clock.
    const NowMs nowOf = m_now ? m_now : NowMs([] {
        return WUiClock::instance().isManual() ? WUiClock::instance().now() : QDateTime::currentMSecsSinceEpoch();
    });
    MethodChannelIosEmit& channel = MethodChannelIosEmit::instance();
    // Registered before init starts the channel, so that early results find their listener.
    channel.listen(listenerKey, [state, onTranscript, nowOf](const ListenerPayload& payload) {
        if (payload.type != QLatin1String("transcribe_data"))
            return;
        AudioTranscript segment
            = AudioTranscriptExtension::fromMap(payload.data.is_object() ? payload.data : Json::object());
        double confidence = 0;
        if (segment.words && !segment.words->isEmpty())
            confidence = segment.words->front().confidence.value_or(0.0);
        // A result is final if its first word has some confidence or its start is not 0.
        // Confidence 0.9 makes it final; confidence 0 with start 0 makes it pending.
        if (confidence > 0.00001 || segment.start.value_or(0) != 0) {
            state->pendingMs = 0;
            // The count is tested before it is raised, so from the third final on, one without a
            // start takes the start of the last segment that had text.
            if (segment.start.value_or(0) == 0 && state->finalCount > 1 && state->lastSegment) {
                segment.start = state->lastSegment->start;
                segment.start_ms = state->lastSegment->start_ms;
            }
            ++state->finalCount;
            segment.is_pending = false;
        } else {
            // The first pending result fixes the time for its run: at 4200 ms into the session
            // start_ms is 4200 and start is 4, and one at 5000 ms still gets 4200. A final result
            // ends the run.
            if (state->pendingMs == 0)
                state->pendingMs = nowOf() - state->startedAt;
            segment.start_ms = state->pendingMs;
            segment.start = state->pendingMs / 1000;
            segment.is_pending = true;
        }
        // A result without text still changes the timing state above, but is neither remembered
        // nor passed on.
        if (!segment.content.value_or(QString()).isEmpty()) {
            state->lastSegment = segment;
            if (onTranscript)
                onTranscript(segment);
        }
    });
    channel.init(listenerKey, Json { { "locale", locale.toStdString() } });
    if (request.registerStop) {
        // Captures only the key, so it can run after this road is gone.
        request.registerStop([listenerKey]() -> QCoro::Task<void> {
            co_await WUiClock::instance().delay(kDeviceStopDelayMs);
            MethodChannelIosEmit& emitChannel = MethodChannelIosEmit::instance();
            emitChannel.stopTranscribe();
            emitChannel.stopListen(listenerKey);
        });
    }
    co_return LiveTranscribeConnection { listenerKey, std::make_shared<DevicePcmSink>(true) };
}
