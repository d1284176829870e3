/*
 * Wraps an input and passes its audio on, through a converter when the input's format needs one.
 * start() sets up the delivery path, and flush() takes out what the converter still holds, so it
 * belongs after the input's last delivery.
 */
#include "host/audio/w_converted_audio_source.h"

WConvertedAudioSource::WConvertedAudioSource(std::unique_ptr<WAudioInput> input)
    : m_input(std::move(input))
{ }

bool WConvertedAudioSource::start(AudioFn audio, DoneFn ended, At at, QString* error)
{
    m_converter.reset();
    // The converter is looked up at each delivery because it does not exist yet when this function
    // is handed to the input.
    const auto deliver = [this, audio = std::move(audio)](QByteArrayView bytes) {
        if (m_converter) {
            const QByteArray converted = m_converter->convert(bytes);
            audio(converted);
        } else {
            audio(bytes);
        }
    };
    if (!m_input->start(deliver, std::move(ended), at, error))
        return false;
    // Asked only after the input has started, since an input may settle its format there, as the
    // generated one does from a WAV header.
    if (WPcmConverter::needed(m_input->format())) {
        m_converter = std::make_unique<WPcmConverter>(m_input->format());
        if (!m_converter->isValid()) {
            *error = QStringLiteral("the input format cannot be converted: ") + m_converter->error();
            m_converter.reset();
            return false;
        }
    }
    return true;
}

QByteArray WConvertedAudioSource::flush()
{
    const QByteArray rest = m_converter ? m_converter->flush() : QByteArray();
    m_converter.reset();
    return rest;
}

WAudioSource* WConvertedAudioSource::open(const WAudioInputSpec& inputSpec, WRecorderClock& clock)
{
    std::unique_ptr<WAudioInput> input = WAudioInput::create(inputSpec, clock);
    // The caller owns the returned object; null means the spec asks for no input.
    return input ? new WConvertedAudioSource(std::move(input)) : nullptr;
}

void WConvertedAudioSource::listDevices(const WAudioInputSpec& inputSpec, QList<WAudioInputDevice>* devices)
{
    *devices = WAudioInput::devices(inputSpec);
}
