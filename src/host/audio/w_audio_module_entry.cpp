// The audio module (libostrel_audio.so): the recorder's inputs and their conversion, loaded by the
// executable on the first recording or device listing (see host/w_audio_module.h).
#include "host/audio/w_converted_audio_source.h"

extern "C" __attribute__((visibility("default"))) WAudioSource* ostrel_audio_open_source(
    const WAudioInputSpec& inputSpec, WRecorderClock& clock)
{
    return WConvertedAudioSource::open(inputSpec, clock);
}

extern "C" __attribute__((visibility("default"))) void ostrel_audio_list_devices(
    const WAudioInputSpec& inputSpec, QList<WAudioInputDevice>* devices)
{
    WConvertedAudioSource::listDevices(inputSpec, devices);
}
