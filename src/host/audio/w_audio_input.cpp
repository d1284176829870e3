/*
 * Chooses the audio input for a spec and lists the devices that go with it. Both functions switch
 * on the spec's kind: the system kind uses the platform's audio devices, the sine, ramp and WAV
 * kinds share one generated input, and the none kind gives no input and an empty list.
 */
#include "host/audio/w_audio_input.h"

#include "host/audio/w_generated_audio_input.h"
#include "host/audio/w_system_audio_input.h"

#include <QAudioDevice>
#include <QMediaDevices>

std::unique_ptr<WAudioInput> WAudioInput::create(const WAudioInputSpec& inputSpec, WRecorderClock& clock)
{
    switch (inputSpec.kind) {
    case WAudioInputSpec::Kind::System:
        return std::make_unique<WSystemAudioInput>(clock);
    // Null is a regular result here, so the caller has to test the pointer.
    case WAudioInputSpec::Kind::None:
        return nullptr;
    case WAudioInputSpec::Kind::Sine:
    case WAudioInputSpec::Kind::Ramp:
    case WAudioInputSpec::Kind::Wav:
        return std::make_unique<WGeneratedAudioInput>(inputSpec, clock);
    }
    // Reached only with a kind value outside the cases above.
    return nullptr;
}

QList<WAudioInputDevice> WAudioInput::devices(const WAudioInputSpec& inputSpec)
{
    switch (inputSpec.kind) {
    case WAudioInputSpec::Kind::System: {
        QList<WAudioInputDevice> list;
        // Linux reports no device type.
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            list.append({ QString::fromUtf8(device.id()), device.description(), QString() });
        return list;
    }
    case WAudioInputSpec::Kind::None:
        return {};
    case WAudioInputSpec::Kind::Sine:
        // Generated kinds list one fixed entry, with the last field left empty as for system
        // devices.
        return { { QStringLiteral("generator-sine"), QStringLiteral("Sine generator"), QString() } };
    case WAudioInputSpec::Kind::Ramp:
        return { { QStringLiteral("generator-ramp"), QStringLiteral("Ramp generator"), QString() } };
    case WAudioInputSpec::Kind::Wav:
        return { { QStringLiteral("wav-file"), QStringLiteral("WAV file"), QString() } };
    }
    return {};
}
