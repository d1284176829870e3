#pragma once

#include "host/audio/w_audio_input.h"
#include "host/audio/w_pcm_converter.h"
#include "host/w_audio_source.h"

#include <memory>

// An input whose audio is converted to the stream format when it comes in another one.
class WConvertedAudioSource final : public WAudioSource {
public:
    explicit WConvertedAudioSource(std::unique_ptr<WAudioInput> input);

    bool start(AudioFn audio, DoneFn ended, At at, QString* error) override;
    void suspend(At at) override { m_input->suspend(at); }
    void resume(At at) override { m_input->resume(at); }
    void stop(At at, DoneFn done) override { m_input->stop(at, std::move(done)); }
    QByteArray flush() override;

    // Its entries, as the audio module offers them.
    static WAudioSource* open(const WAudioInputSpec& inputSpec, WRecorderClock& clock);
    static void listDevices(const WAudioInputSpec& inputSpec, QList<WAudioInputDevice>* devices);

private:
    std::unique_ptr<WAudioInput> m_input;
    std::unique_ptr<WPcmConverter> m_converter;
};
