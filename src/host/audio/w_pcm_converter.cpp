/*
 * Resamples and downmixes PCM through a libswresample context that belongs to one object. The
 * constructor leaves either a ready context or an error text and a null context. convert() and
 * flush() both go through run(), which returns nothing without a context. Buffers go in in stream
 * order, and flush() comes after the last one.
 */
#include "host/audio/w_pcm_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace {

AVSampleFormat converterSampleFormat(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

QString converterErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

bool WPcmConverter::needed(const QAudioFormat& format)
{
    return format.sampleRate() != kStreamSampleRate || format.channelCount() != 1
        || format.sampleFormat() != QAudioFormat::Int16;
}

WPcmConverter::WPcmConverter(const QAudioFormat& input)
{
    const AVSampleFormat sampleFormat = converterSampleFormat(input.sampleFormat());
    if (sampleFormat == AV_SAMPLE_FMT_NONE || input.sampleRate() <= 0 || input.channelCount() <= 0) {
        m_error = QStringLiteral("unsupported input format");
        return;
    }
    // Stays 0 when the format was refused above, which makes convert() return before it divides by
    // it.
    m_inputFrameBytes = input.bytesPerFrame();
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, input.channelCount());
    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_MONO;
    int code = swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, kStreamSampleRate, &inLayout, sampleFormat,
        input.sampleRate(), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (code >= 0)
        code = swr_init(m_swr);
    if (code < 0) {
        m_error = converterErrorText(code);
        // swr_free also nulls the pointer, so isValid() turns false.
        swr_free(&m_swr);
    }
}

WPcmConverter::~WPcmConverter()
{
    swr_free(&m_swr);
}

QByteArray WPcmConverter::run(const quint8* input, int frames)
{
    if (!m_swr)
        return {};
    // An upper bound that counts samples still held inside: 1024 frames at 44100 Hz need about
    // 1115 at 48000 Hz, plus those.
    const int capacity = swr_get_out_samples(m_swr, frames);
    if (capacity <= 0)
        return {};
    QByteArray out(qsizetype(capacity) * 2, Qt::Uninitialized);
    auto* target = reinterpret_cast<quint8*>(out.data());
    // Null input with 0 frames tells the resampler to drain. One plane pointer is enough because
    // the formats are packed.
    const int made = swr_convert(m_swr, &target, capacity, input ? &input : nullptr, frames);
    // An error code is negative and becomes an empty result.
    out.resize(std::max(0, made) * 2);
    return out;
}

QByteArray WPcmConverter::convert(QByteArrayView input)
{
    if (m_inputFrameBytes <= 0)
        return {};
    const int frames = int(input.size() / m_inputFrameBytes);
    if (frames <= 0)
        return {};
    return run(reinterpret_cast<const quint8*>(input.data()), frames);
}

QByteArray WPcmConverter::flush()
{
    return run(nullptr, 0);
}
