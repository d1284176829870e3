// The offline speech module (libostrel_offline_speech.so): pocketsphinx and its resampler, loaded
// by the executable when a recogniser first loads a model (see host/speech/w_speech_module.h).
#include "host/speech/w_resampled_speech_decoder.h"

extern "C" __attribute__((visibility("default"))) WSpeechDecoding* ostrel_offline_speech_create()
{
    return new WResampledSpeechDecoder;
}
