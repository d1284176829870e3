#pragma once

#include "platform/speech/w_speech_engine.h"

#include <QLocale>
#include <QPointer>
#include <QString>

class QTextToSpeech;

// The speech engine over QTextToSpeech, in the speech module (libostrel_speech.so) that
// wMakeSystemSpeechEngine() loads. Language tags are the engine's locales as BCP-47 ("en_US"
// becomes "en-US"). The Qt engine is made on the first call, so a machine without voices fails
// that call instead of start-up.
class WQtSpeechEngine : public WSpeechEngine {
public:
    WQtSpeechEngine() = default;
    ~WQtSpeechEngine() override;

    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> setLanguage(QString tag) override;
    QCoro::Task<QStringList> getLanguages() override;
    QCoro::Task<void> awaitSpeakCompletion(bool value) override;

    // "en_US" -> "en-US".
    static QString tagOf(const QLocale& locale) { return locale.name().replace(QLatin1Char('_'), QLatin1Char('-')); }

private:
    // The working engine; throws WPlatformError "tts_unavailable" when there is none.
    QTextToSpeech& engine();

    QPointer<QTextToSpeech> m_engine;
    bool m_awaitCompletion = false;
};
