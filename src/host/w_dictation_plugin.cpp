/*
 * Runs dictation sessions: audio chunks from the capture go to the speech engine, and its results
 * go out as events. listen() starts a run under a new session number, end() stops the capture and
 * asks the engine to finish, and the engine's finished signal then sends the closing result and
 * statuses. The signal handlers compare their session number with m_session, so late signals of an
 * earlier run are dropped. m_listening and m_ending are separate because a run stops taking audio
 * before its last results have arrived. A successful "initialise" has to come before "listen".
 */
#include "host/w_dictation_plugin.h"

#include "host/speech/w_offline_speech_engine.h"
#include "host/speech/w_speech_models.h"
#include "host/w_audio_capture.h"
#include "host/w_recorder_clock.h"

#include <QCborArray>
#include <QCborMap>
#include <QtDebug>

namespace {

// The space goes only between two non-empty parts: "" and "hello" give "hello", without a leading
// space.
QString dictationJoined(const QString& before, const QString& after)
{
    if (before.isEmpty())
        return after;
    if (after.isEmpty())
        return before;
    return before + QLatin1Char(' ') + after;
}

} // namespace

WDictationPlugin::Options WDictationPlugin::Options::fromEnvironment()
{
    Options options;
    const QString text = qEnvironmentVariable("OSTREL_DICTATION_INPUT");
    // An unset and an empty variable count the same here, and both hand the choice to the
    // recorder's own setting.
    if (text.isEmpty()) {
        options.input = WAudioInputSpec::fromEnvironment();
    } else {
        QString error;
        options.input = WAudioInputSpec::parse(text, &error);
        if (!error.isEmpty())
            qWarning().noquote() << "WDictationPlugin: " + error;
    }
    return options;
}

WDictationPlugin* WDictationPlugin::registerWith(engine::BinaryMessenger& messenger)
{
    // Lives as long as the process, like the channels that point at it.
    return new WDictationPlugin(messenger, Options::fromEnvironment());
}

// The clock is picked before `options` is moved from, which relies on m_clock being declared ahead
// of m_options. A clock passed in is held by reference and must outlive the plugin.
WDictationPlugin::WDictationPlugin(engine::BinaryMessenger& messenger, Options options, QObject* parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_clock(options.clock ? *options.clock : WRecorderClock::system())
    , m_options(std::move(options))
    , m_engine(new WOfflineSpeechEngine(this))
{
    connect(m_engine, &WOfflineSpeechEngine::result, this, &WDictationPlugin::onResult);
    connect(m_engine, &WOfflineSpeechEngine::finished, this, &WDictationPlugin::onFinished);
    connect(m_engine, &WOfflineSpeechEngine::fed, this, [this](quint64 session, double silence, bool) {
        // The pause is measured by the silence the engine reports, not by a timer: with pauseFor
        // 3000, a report of 3.0 or more ends the run.
        if (session == m_session && m_listening && silence >= m_pauseForSeconds)
            end();
    });
    engine::EventChannel(&m_messenger, QString::fromLatin1(kEventChannel)).setStreamHandler(this);
    engine::MethodChannel(&m_messenger, QString::fromLatin1(kMethodChannel))
        .setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& reply) {
            handleMethodCall(call, reply);
        });
}

WDictationPlugin::~WDictationPlugin()
{
    // The channel handlers go first, since they point at this object and must not be called while
    // it is being destroyed.
    engine::MethodChannel(&m_messenger, QString::fromLatin1(kMethodChannel)).setMethodCallHandler({});
    engine::EventChannel(&m_messenger, QString::fromLatin1(kEventChannel)).setStreamHandler(nullptr);
    if (m_capture)
        m_capture->shutdown();
}

void WDictationPlugin::handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply)
{
    const QCborMap args = call.arguments.isMap() ? call.arguments.toMap() : QCborMap();
    const QString& m = call.method;
    if (m == QLatin1String("initialise")) {
        // The reply waits for the load callback. m_ready follows the latest outcome, so a failed
        // repeat makes listen() refuse again.
        m_engine->load(m_locale, [this, reply](bool ok, const QString& error) {
            m_ready = ok;
            if (ok)
                reply.success(true);
            else
                reply.error(QString::fromLatin1(kNoRecogniser),
                    QString::fromLatin1(kNoRecogniser) + QStringLiteral(": ") + error);
        });
        return;
    }
    // This machine has no speech permission to ask for.
    if (m == QLatin1String("hasPermission"))
        return reply.success(true);
    if (m == QLatin1String("locales")) {
        QCborArray list;
        for (const QString& locale : WSpeechModels::locales())
            list.append(QCborMap { { QStringLiteral("localeId"), locale }, { QStringLiteral("name"), locale } });
        return reply.success(list);
    }
    if (m == QLatin1String("listen"))
        return listen(args, reply);
    if (m == QLatin1String("stop")) {
        end();
        return reply.success(true);
    }
    reply.notImplemented();
}

void WDictationPlugin::listen(const QCborMap& args, const engine::MethodResult& reply)
{
    if (!m_ready)
        return reply.error(QString::fromLatin1(kNoRecogniser), QStringLiteral("the recogniser is not initialised"));
    // The running session is closed first; once the number below has changed, its later signals
    // are ignored.
    if (m_listening)
        end();
    const qint64 pauseForMs = args.value(QStringLiteral("pauseFor")).toInteger(5000);
    // A missing value counts as 5000 ms, and zero or a negative one as 5 s; 2500 gives 2.5.
    m_pauseForSeconds = pauseForMs > 0 ? double(pauseForMs) / 1000 : 5;
    // The capture is created on the first run and then reused, so the connections are made once;
    // connecting on each run would feed every chunk several times.
    if (!m_capture) {
        m_capture = new WAudioCapture(m_clock, m_options.input, std::make_shared<WRecorderMeter>(), this);
        const WCaptureEvents* capture = m_capture->events();
        connect(capture, &WCaptureEvents::chunk, this, [this](quint64 session, const QByteArray& pcm, float) {
            if (session == m_session && m_listening)
                m_engine->feed(session, pcm);
        });
        connect(capture, &WCaptureEvents::inputEnded, this, [this](quint64 session) {
            if (session == m_session && m_listening)
                end();
        });
        connect(capture, &WCaptureEvents::failed, this, [this](quint64 session, const QString& message) {
            if (session != m_session || !m_listening)
                return;
            // Sent before end(), so the client hears of the error ahead of the closing result and
            // statuses.
            sendEvent(QStringLiteral("error"),
                QCborMap { { QStringLiteral("errorMsg"), message }, { QStringLiteral("permanent"), true } });
            end();
        });
    }
    // The number, the flags and the engine are set up before the capture starts, so that its first
    // chunk already passes the session and m_listening checks.
    const quint64 session = ++m_session;
    m_listening = true;
    m_ending = false;
    m_committed.clear();
    m_words.clear();
    m_engine->restart(session);
    m_capture->start(session);
    sendStatus(QStringLiteral("listening"));
    reply.success(true);
}

void WDictationPlugin::end()
{
    // A "stop", a long pause and the end of the input can follow each other closely; only the
    // first gets through. m_capture exists whenever m_listening is set.
    if (!m_listening || m_ending)
        return;
    m_ending = true;
    // Cleared before the capture stops, so that chunks it still delivers are not fed to an engine
    // already told to finish.
    m_listening = false;
    m_capture->stop();
    m_engine->finish(m_session);
}

void WDictationPlugin::onResult(quint64 session, const WSpeechResult& result)
{
    if (session != m_session)
        return;
    // With "hello" committed, a partial "wor" sends "hello wor" and leaves m_committed alone; a
    // final "world" commits "hello world", on which the next utterance builds. finalResult stays
    // false even then, since true marks the end of the whole run.
    m_words = dictationJoined(m_committed, result.text);
    if (result.isFinal)
        m_committed = m_words;
    sendEvent(QStringLiteral("result"),
        QCborMap { { QStringLiteral("recognizedWords"), m_words }, { QStringLiteral("finalResult"), false } });
}

void WDictationPlugin::onFinished(quint64 session)
{
    // Only a run closed by end() is reported. The closing result carries m_committed, so it holds
    // just the utterances the engine marked final.
    if (session != m_session || !m_ending)
        return;
    m_ending = false;
    sendEvent(QStringLiteral("result"),
        QCborMap { { QStringLiteral("recognizedWords"), m_committed }, { QStringLiteral("finalResult"), true } });
    sendStatus(QStringLiteral("notListening"));
    sendStatus(QStringLiteral("done"));
}

void WDictationPlugin::sendStatus(const QString& status)
{
    sendEvent(QStringLiteral("status"), status);
}

void WDictationPlugin::sendEvent(const QString& type, const QCborValue& data)
{
    // Events without a subscriber are dropped, not queued for a later one.
    if (!m_sink)
        return;
    QCborMap event;
    event.insert(QStringLiteral("type"), type);
    event.insert(QStringLiteral("data"), data);
    m_sink->success(event);
}

std::optional<engine::StreamError> WDictationPlugin::onListen(
    const QCborValue& arguments, const engine::EventSink& sink)
{
    Q_UNUSED(arguments);
    m_sink = sink;
    return std::nullopt;
}

std::optional<engine::StreamError> WDictationPlugin::onCancel(const QCborValue& arguments)
{
    Q_UNUSED(arguments);
    m_sink.reset();
    return std::nullopt;
}
