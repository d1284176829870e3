#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QByteArrayView>

struct SwrContext;

// Converts an input format to the stream format: 16-bit, 48000 Hz, mono. The output is sized by
// the rate ratio, each input buffer is fed once and the resampler keeps its state between
// buffers, so a stream of buffers converts without gaps or repeats.
class WPcmConverter {
public:
    static constexpr int kStreamSampleRate = 48000;

    // Whether `format` needs converting at all.
    static bool needed(const QAudioFormat& format);

    explicit WPcmConverter(const QAudioFormat& input);
    ~WPcmConverter();
    WPcmConverter(const WPcmConverter&) = delete;
    WPcmConverter& operator=(const WPcmConverter&) = delete;

    bool isValid() const { return m_swr != nullptr; }
    QString error() const { return m_error; }
    QByteArray convert(QByteArrayView input);
    // What the resampler still holds, at the end of the input.
    QByteArray flush();

private:
    QByteArray run(const quint8* input, int frames);

    SwrContext* m_swr = nullptr;
    int m_inputFrameBytes = 0;
    QString m_error;
};
