#pragma once

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>

// The system's text-to-speech voices. Every call may fail with WPlatformError (no engine on this
// machine, an engine error while speaking).
class WSpeechEngine {
public:
    virtual ~WSpeechEngine() = default;

    // Speaks `text`; with completion awaited the call ends when speaking has ended (or was
    // stopped), else as soon as speaking has started.
    virtual QCoro::Task<void> speak(QString text) = 0;
    // Stops any speech at once.
    virtual QCoro::Task<void> stop() = 0;
    // Sets the voice language to one of the listed tags.
    virtual QCoro::Task<void> setLanguage(QString tag) = 0;
    // The language tags the engine speaks ("en-US").
    virtual QCoro::Task<QStringList> getLanguages() = 0;
    // Whether `speak` completes only when speaking has ended.
    virtual QCoro::Task<void> awaitSpeakCompletion(bool value) = 0;
};

// The speech engine of this machine (QTextToSpeech, in the speech module loaded here); the
// voices are made on their first use.
std::shared_ptr<WSpeechEngine> wMakeSystemSpeechEngine();
