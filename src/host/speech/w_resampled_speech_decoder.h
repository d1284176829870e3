/*
 * Declares the decoder that the speech module hands out behind the WSpeechDecoding interface,
 * joining a resampler to the 16 kHz decoder that does the recognition.
 */
#pragma once

#include "host/speech/w_speech_decoder.h"
#include "host/speech/w_speech_module.h"

struct SwrContext;

// The offline speech module's decoder: the recorder's 48 kHz stream resampled to the decoder's
// 16 kHz, then decoded.
class WResampledSpeechDecoder final : public WSpeechDecoding {
public:
    WResampledSpeechDecoder() = default;
    ~WResampledSpeechDecoder() override;
    WResampledSpeechDecoder(const WResampledSpeechDecoder&) = delete;
    WResampledSpeechDecoder& operator=(const WResampledSpeechDecoder&) = delete;

    bool load(const QString& locale, QString* error) override;
    bool isLoaded() const override;
    void restart() override;
    QList<WSpeechResult> feed(const QByteArray& pcm48k) override;
    QList<WSpeechResult> finish() override;
    double secondsSinceSpeech() const override;
    bool heardSpeech() const override;

private:
    QByteArray resample(const QByteArray& in);
    void freeResampler();

    WSpeechDecoder m_decoder;
    // Owned here, which is why copying is deleted; null until the first chunk, and again after a
    // restart.
    SwrContext* m_resampler = nullptr;
    bool m_heardSpeech = false;
};
