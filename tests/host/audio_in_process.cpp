// This suite links the audio module's code: the capture uses it from the program rather than
// load the module, which would bring a second copy of the same code.
#include "host/audio/w_converted_audio_source.h"
#include "host/w_audio_module.h"

namespace {

const bool audioInProcess
    = (WAudioModule::useInProcess(&WConvertedAudioSource::open, &WConvertedAudioSource::listDevices), true);

} // namespace
