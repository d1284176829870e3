/*
 * Adapts the 48 kHz recorder stream to the 16 kHz decoder: each chunk passes through a
 * libswresample context and then straight into the inner decoder. The context is kept from chunk
 * to chunk, so its filter carries over the borders, and it is rebuilt by the first chunk after a
 * restart.
 */
#include "host/speech/w_resampled_speech_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

WResampledSpeechDecoder::~WResampledSpeechDecoder()
{
    freeResampler();
}

bool WResampledSpeechDecoder::load(const QString& locale, QString* error)
{
    return m_decoder.load(locale, error);
}

bool WResampledSpeechDecoder::isLoaded() const
{
    return m_decoder.isLoaded();
}

void WResampledSpeechDecoder::restart()
{
    m_heardSpeech = false;
    // Also discards the samples the filter still holds from the previous run.
    freeResampler();
    m_decoder.restart();
}

QList<WSpeechResult> WResampledSpeechDecoder::feed(const QByteArray& pcm48k)
{
    const QList<WSpeechResult> results = m_decoder.process(resample(pcm48k));
    // Until speech is heard both counts are equal. After 16000 samples with speech last at 4800,
    // 11200 < 16000 sets the flag, which then holds until restart.
    m_heardSpeech = m_heardSpeech || m_decoder.samplesSinceSpeech() < m_decoder.samples();
    return results;
}

QList<WSpeechResult> WResampledSpeechDecoder::finish()
{
    return m_decoder.finish();
}

double WResampledSpeechDecoder::secondsSinceSpeech() const
{
    return double(m_decoder.samplesSinceSpeech()) / WSpeechDecoder::kSampleRate;
}

bool WResampledSpeechDecoder::heardSpeech() const
{
    return m_heardSpeech;
}

QByteArray WResampledSpeechDecoder::resample(const QByteArray& in)
{
    if (!m_resampler) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&m_resampler, &mono, AV_SAMPLE_FMT_S16, WSpeechDecoder::kSampleRate, &mono,
                AV_SAMPLE_FMT_S16, 48000, 0, nullptr)
                < 0
            || swr_init(m_resampler) < 0) {
            // Leaves the pointer null, so the next chunk tries the set-up again.
            freeResampler();
            return {};
        }
    }
    const int inSamples = int(in.size() / 2);
    // An upper bound that includes samples held back earlier; 2048 input samples give about 683.
    const int outCapacity = swr_get_out_samples(m_resampler, inSamples) + 16;
    QByteArray out(qsizetype(outCapacity) * 2, Qt::Uninitialized);
    auto* outData = reinterpret_cast<uint8_t*>(out.data());
    const auto* inData = reinterpret_cast<const uint8_t*>(in.constData());
    const int made = swr_convert(m_resampler, &outData, outCapacity, &inData, inSamples);
    // A negative count is a conversion error and becomes an empty chunk.
    out.resize(qsizetype(std::max(made, 0)) * 2);
    return out;
}

void WResampledSpeechDecoder::freeResampler()
{
    swr_free(&m_resampler);
}
