/*
 * Turns the speech recognition service's callbacks into one stream of JSON events per listening
 * run, and remembers whether a recogniser exists. start() hands the service callbacks that share
 * an SttRun, which lets "start" and "done" out at most once each. A missing recogniser makes
 * start() call markUnavailable(), which stores the refusal. recheck() later lifts it if the
 * service lists any locale.
 */
#include "ui_kit/speech/stt_utils.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "platform/speech/w_speech_recognition.h"
#include "platform/w_platform_error.h"

#include <QPointer>

namespace {

const QString kSttOkKey = QStringLiteral("stt_ok");

// State of one listening run, shared by the service's callbacks.
struct SttRun {
    WStream<SttUtils::Json> stream;
    QString recognized;
    bool started = false;
    bool done = false;

    void emitStart()
    {
        // start() emits this event itself and the "listening" status may ask for it too; the flag
        // lets the first through.
        if (std::exchange(started, true))
            return;
        stream.add(SttUtils::Json { { "type", "start" }, { "data", "" } });
    }
    void emitDone(const QString& words)
    {
        // Both a final result and the "done" status end a run. If the final result "hello" comes
        // first, the later status adds nothing.
        if (std::exchange(done, true))
            return;
        stream.add(SttUtils::Json { { "type", "done" }, { "data", words.toStdString() } });
    }
};

} // namespace

SttUtils& SttUtils::instance()
{
    static SttUtils utils;
    return utils;
}

std::shared_ptr<WSpeechRecognition> SttUtils::service() const
{
    return WSpeechRecognition::instance();
}

bool SttUtils::available() const
{
    // Three states: unset means not read yet, otherwise the cached answer holds. The early true is
    // not cached, so the stored value is still read once the preferences are ready.
    if (!m_available) {
        // Before the preferences are loaded nothing has been refused yet.
        if (!WStorageUtils::isReady())
            return true;
        m_available = WStorageUtils::getBool(kSttOkKey).value_or(true);
        // recheck() does nothing unless the flag is already false, so the assignment comes first.
        // It goes through instance() because this method is const.
        if (!*m_available)
            instance().recheck();
    }
    return *m_available;
}

void SttUtils::recheck()
{
    // An unset flag also differs from false, so only a known refusal is checked again, and one
    // check at a time.
    if (m_available != false || m_checking)
        return;
    m_checking = true;
    spawn(checkAgain(), QStringLiteral("SttUtils.checkAgain"));
}

QCoro::Task<void> SttUtils::checkAgain()
{
    QPointer<SttUtils> self(this);
    QList<WSpeechLocaleName> recognisers;
    try {
        recognisers = co_await service()->locales();
    } catch (...) {
        // No answer: dictation stays off until the next check.
        recognisers.clear();
    }
    if (!self)
        co_return;
    // Released before the early return below, so a check without an answer can be repeated. The
    // flag is then compared again because it may have changed during the wait.
    m_checking = false;
    if (recognisers.isEmpty() || m_available != false)
        co_return;
    m_available = true;
    spawn(WStorageUtils::putBool(kSttOkKey, true), QStringLiteral("SttUtils.available"));
    // Told from the event loop: the answer may come while a view is reading `available`.
    QMetaObject::invokeMethod(this, &SttUtils::availableChanged, Qt::QueuedConnection);
}

void SttUtils::markUnavailable()
{
    // Set before the signal, so a listener that calls available() from its handler already reads
    // false.
    m_available = false;
    spawn(WStorageUtils::putBool(kSttOkKey, false), QStringLiteral("SttUtils.available"));
    emit availableChanged();
}

void SttUtils::resetForTest()
{
    // Only the memory is reset; the stored preference stays and is read again by the next
    // available().
    m_available.reset();
    m_checking = false;
}

QCoro::Task<bool> SttUtils::hasPermission()
{
    const std::shared_ptr<WSpeechRecognition> recognition = service();
    // A failure here reaches the caller, whereas requestPermission() treats it as not permitted.
    const bool permitted = co_await recognition->hasPermission();
    co_return permitted;
}

QCoro::Task<bool> SttUtils::requestPermission()
{
    const std::shared_ptr<WSpeechRecognition> recognition = service();
    bool permitted = false;
    try {
        permitted = co_await recognition->hasPermission();
    } catch (...) {
        permitted = false;
    }
    if (permitted)
        co_return true;
    bool initialised = false;
    try {
        WSpeechRecognition::StatusFn noStatus;
        WSpeechRecognition::ErrorFn noError;
        // Without permission, the outcome of initialising the service becomes the answer, and
        // stop() follows at once as no listening is wanted. An exception from either call gives
        // false.
        initialised = co_await recognition->initialize(std::move(noStatus), std::move(noError));
        co_await recognition->stop();
    } catch (...) {
        initialised = false;
    }
    co_return initialised;
}

QCoro::Task<WStream<SttUtils::Json>> SttUtils::start()
{
    const std::shared_ptr<WSpeechRecognition> recognition = service();
    // Each callback holds a share of the run, so it lives as long as any of them.
    auto run = std::make_shared<SttRun>();
    // A strong reference inside the error callback could keep the service alive through its own
    // callback.
    std::weak_ptr<WSpeechRecognition> weakService = recognition;
    try {
        WSpeechRecognition::StatusFn onStatus = [run](const QString& status) {
            if (status == QLatin1String("listening"))
                run->emitStart();
            else if (status == QLatin1String("done"))
                run->emitDone(run->recognized);
        };
        WSpeechRecognition::ErrorFn onError = [run, weakService](const QString& errorMsg) {
            run->stream.add(Json { { "type", "error" }, { "message", errorMsg.toStdString() } });
            if (const auto alive = weakService.lock())
                spawn(alive->stop(), QStringLiteral("SttUtils.stop"));
        };
        const bool ready = co_await recognition->initialize(std::move(onStatus), std::move(onError));
        // This exception passes through the WException handler below, which rethrows it unchanged
        // unless its message contains the marker.
        if (!ready)
            throw WException(QStringLiteral("error"), wTr(Msg::utilsSttSttIsNotAvailable));
        if (recognition->isListening())
            co_await recognition->stop();
        // Emitted before listen(), so "start" precedes the data of this listening.
        run->emitStart();
        WSpeechRecognition::ResultFn onResult = [run](const WSpeechRecognitionResult& result) {
            // Each result replaces the earlier words: after "turn" and then "turn left", a "done"
            // status reports "turn left".
            run->recognized = result.recognizedWords;
            run->stream.add(Json { { "type", "data" }, { "data", result.recognizedWords.toStdString() } });
            if (result.finalResult)
                run->emitDone(result.recognizedWords);
        };
        const WSpeechListenOptions options;
        co_await recognition->listen(std::move(onResult), options);
    } catch (const WPlatformError& error) {
        // The marker may be in the code or the message. Only this case marks dictation
        // unavailable; other platform errors become a general "error" and leave the flag alone.
        // Exceptions thrown here leave start() without reaching the next handler.
        if (error.code.contains(QLatin1String("recognizerNotAvailable"))
            || error.message.contains(QLatin1String("recognizerNotAvailable"))) {
            markUnavailable();
            throw WException(QStringLiteral("recognizerNotAvailable"), wTr(Msg::utilsSttSpeechModelMissing), error.message);
        }
        throw WException(QStringLiteral("error"), wTr(Msg::utilsSttSttIsNotAvailable), error.message);
    } catch (const WException& error) {
        if (error.message.contains(QLatin1String("recognizerNotAvailable"))) {
            markUnavailable();
            throw WException(QStringLiteral("recognizerNotAvailable"), wTr(Msg::utilsSttSpeechModelMissing), error.message);
        }
        throw;
    }
    // A copy: co_return would move the run's own stream out from under its callbacks.
    WStream<Json> events = run->stream;
    co_return events;
}

QCoro::Task<void> SttUtils::stop()
{
    const std::shared_ptr<WSpeechRecognition> recognition = service();
    // Does nothing when idle. No event is added here; "done" comes from the run's own callbacks.
    if (recognition->isListening())
        co_await recognition->stop();
}
