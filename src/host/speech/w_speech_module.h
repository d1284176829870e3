#pragma once

#include "host/speech/w_speech_result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// A decoder of the recorder's stream format (16-bit 48 kHz mono), made by the offline speech
// module. Not thread-safe: one thread drives it.
class WSpeechDecoding {
public:
    virtual ~WSpeechDecoding() = default;
    // Loads the model of `locale` (kept when already loaded). False with the reason otherwise.
    virtual bool load(const QString& locale, QString* error) = 0;
    virtual bool isLoaded() const = 0;
    // Starts the timeline again at 0 and forgets the utterance in progress.
    virtual void restart() = 0;
    virtual QList<WSpeechResult> feed(const QByteArray& pcm48k) = 0;
    // Ends the utterance in progress: its final result when it held words.
    virtual QList<WSpeechResult> finish() = 0;
    // Seconds of audio since speech was last heard, and whether any was since the restart.
    virtual double secondsSinceSpeech() const = 0;
    virtual bool heardSpeech() const = 0;
};

// The offline speech module (libostrel_offline_speech.so beside the executable): pocketsphinx and
// the resampler that feeds it, loaded when a recogniser first loads a model, so that they stay
// out of every start that never listens.
namespace WSpeechModule {

using Create = WSpeechDecoding* (*)();
inline constexpr char kModuleFile[] = "libostrel_offline_speech.so";
inline constexpr char kCreateSymbol[] = "ostrel_offline_speech_create";

// A new decoder; null (logged once) without the module. Any thread.
std::unique_ptr<WSpeechDecoding> create();

} // namespace WSpeechModule
