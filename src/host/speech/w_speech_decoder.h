#pragma once

#include "host/speech/w_speech_result.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

// The offline recogniser: pocketsphinx over 16 kHz mono 16-bit PCM. Not thread-safe: one thread
// drives it (see WOfflineSpeechEngine).
class WSpeechDecoder {
public:
    static constexpr int kSampleRate = 16000;

    WSpeechDecoder();
    ~WSpeechDecoder();
    WSpeechDecoder(const WSpeechDecoder&) = delete;
    WSpeechDecoder& operator=(const WSpeechDecoder&) = delete;

    // Loads the model of `locale` (kept when already loaded). False with the reason otherwise.
    bool load(const QString& locale, QString* error);
    bool isLoaded() const;

    // Starts the timeline again at 0 and forgets the utterance in progress.
    void restart();
    // Decodes `pcm`; partial results come at most every `partialEverySamples` while speech goes
    // on, a final one when the decoder hears the speech end.
    QList<WSpeechResult> process(QByteArrayView pcm);
    // Ends the utterance in progress (end of input): its final result when it held words.
    QList<WSpeechResult> finish();

    // Whether speech is going on now, and the samples fed since speech was last heard.
    bool inSpeech() const { return m_uttStarted; }
    qint64 samplesSinceSpeech() const { return m_samples - m_lastSpeechSample; }
    qint64 samples() const { return m_samples; }

    qint64 partialEverySamples = kSampleRate / 4;

private:
    struct Model;
    WSpeechResult finalOfUtterance();
    void startUtterance();

    std::unique_ptr<Model> m_model;
    QString m_locale;
    qint64 m_samples = 0;
    qint64 m_fedSinceLoad = 0; // every sample the loaded model has decoded
    qint64 m_sessionStart = 0; // m_fedSinceLoad when the timeline started again
    qint64 m_lastSpeechSample = 0;
    qint64 m_lastPartialSample = 0;
    QString m_lastPartial;
    bool m_uttStarted = false;
};
