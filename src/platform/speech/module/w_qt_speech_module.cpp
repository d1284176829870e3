// The speech module (libostrel_speech.so): the speech engine over QTextToSpeech, loaded by the
// application on the first use of its voices.
#include "platform/speech/w_qt_speech_engine.h"

#include "platform/w_platform_error.h"

#include <QCoroSignal>
#include <QTextToSpeech>

// C linkage and default visibility keep the name plain and exported, so it can be looked up as a
// string. The caller owns the returned engine and must delete it.
extern "C" __attribute__((visibility("default"))) WSpeechEngine* ostrel_speech_engine()
{
    return new WQtSpeechEngine();
}

// A QPointer does not own its object and the engine has no parent, so it is deleted here; if it
// was never made, this deletes null, which does nothing.
WQtSpeechEngine::~WQtSpeechEngine()
{
    delete m_engine.data();
}

// A failed call leaves no engine behind when none is installed, so the next call looks again.
QTextToSpeech& WQtSpeechEngine::engine()
{
    if (!m_engine) {
        if (QTextToSpeech::availableEngines().isEmpty())
            throw WPlatformError(QStringLiteral("tts_unavailable"), QStringLiteral("No speech engine is installed."));
        m_engine = new QTextToSpeech();
    }
    if (m_engine->state() == QTextToSpeech::Error)
        throw WPlatformError(QStringLiteral("tts_unavailable"), m_engine->errorString());
    return *m_engine;
}

QCoro::Task<void> WQtSpeechEngine::speak(QString text)
{
    QTextToSpeech& tts = engine();
    QPointer<QTextToSpeech> guard(&tts);
    tts.say(text);
    if (!m_awaitCompletion)
        co_return;
    // Speaking may not have begun when say() returns: wait for it to leave Ready first.
    bool started = tts.state() != QTextToSpeech::Ready;
    // With the state still Ready after say(), started is false and the loop waits. The change to
    // Speaking sets it, and the next Ready ends the call. If the engine is deleted meanwhile,
    // guard turns null and the call ends without an error.
    while (guard) {
        const QTextToSpeech::State state = guard->state();
        if (state == QTextToSpeech::Error)
            throw WPlatformError(QStringLiteral("tts_error"), guard->errorString());
        if (started && state == QTextToSpeech::Ready)
            co_return;
        if (state != QTextToSpeech::Ready)
            started = true;
        co_await qCoro(guard.data(), &QTextToSpeech::stateChanged);
    }
}

QCoro::Task<void> WQtSpeechEngine::stop()
{
    engine().stop();
    co_return;
}

QCoro::Task<void> WQtSpeechEngine::setLanguage(QString tag)
{
    QTextToSpeech& tts = engine();
    for (const QLocale& locale : tts.availableLocales()) {
        // The match is exact, so "en-US" finds the locale en_US but "en-us" does not.
        if (tagOf(locale) == tag) {
            tts.setLocale(locale);
            co_return;
        }
    }
    throw WPlatformError(QStringLiteral("tts_language"), QStringLiteral("The voice language is not available."));
}

QCoro::Task<QStringList> WQtSpeechEngine::getLanguages()
{
    QStringList tags;
    for (const QLocale& locale : engine().availableLocales())
        tags.append(tagOf(locale));
    co_return tags;
}

QCoro::Task<void> WQtSpeechEngine::awaitSpeakCompletion(bool value)
{
    // Needs no engine, so it succeeds even on a machine without voices.
    m_awaitCompletion = value;
    co_return;
}
