#pragma once

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class WSpeechEngine;

// The one entry to the system voices that both chat surfaces read answers with. Engine failures
// reach the caller as the kit's platform failures; nothing is caught here.
class TtsUtils {
public:
    // The process-wide entry over this machine's engine, made on first use.
    static TtsUtils& instance();

    // `hasOutput` tells whether the machine has a sound output; without it the engine is taken to
    // have one.
    explicit TtsUtils(std::shared_ptr<WSpeechEngine> engine, std::function<bool()> hasOutput = {});

    // Completes when the engine has finished speaking (completion is awaited once initialised).
    // Fails with a WException of type "no_output" (its message says so) when there is no sound
    // output to speak through.
    QCoro::Task<void> speak(QString text);
    QCoro::Task<void> stop();
    // Picks the engine language equal to `languageTag` ignoring case; an unlisted tag changes
    // nothing.
    QCoro::Task<void> configure(QString languageTag);
    QCoro::Task<QStringList> getLanguages();

    bool initialized() const { return m_initialized; }

private:
    QCoro::Task<void> ensureInitialized();

    std::shared_ptr<WSpeechEngine> m_engine;
    std::function<bool()> m_hasOutput;
    bool m_initialized = false;
};

// What a chat surface remembers of the answer it reads aloud: a tap on an answer stops any
// speech, then reads the answer unless it is the one being read (a second tap silences it).
class TtsToggle {
public:
    explicit TtsToggle(TtsUtils& tts)
        : m_tts(&tts)
    { }

    // `markdown` is the answer as stored; it is read as plain text.
    QCoro::Task<void> handleTts(QString markdown);
    // handleTts for a tap: a failure is told in a toast (no sound output, no voices) instead of
    // passed on.
    QCoro::Task<void> readAloud(QString markdown);
    // Stops speech (the surface closes or starts anew) and forgets the text.
    QCoro::Task<void> stop();

    const std::optional<QString>& speakingText() const { return m_speaking; }

private:
    TtsUtils* m_tts;
    std::optional<QString> m_speaking;
};
