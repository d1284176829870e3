#pragma once

#include "host/w_audio_input_spec.h"
#include "host/w_audio_source.h"

#include <QList>

#include <memory>

class WRecorderClock;

// The audio module (libostrel_audio.so beside the executable): the recorder's inputs on Qt
// Multimedia and ffmpeg's resampler, loaded on the first recording or device listing, so that
// the audio system stays out of every start that records nothing.
namespace WAudioModule {

using OpenSource = WAudioSource* (*)(const WAudioInputSpec& inputSpec, WRecorderClock& clock);
using ListDevices = void (*)(const WAudioInputSpec& inputSpec, QList<WAudioInputDevice>* devices);
inline constexpr char kOpenSourceSymbol[] = "ostrel_audio_open_source";
inline constexpr char kListDevicesSymbol[] = "ostrel_audio_list_devices";

// The source of `inputSpec`; null without an input ("none") or without the module.
std::unique_ptr<WAudioSource> openSource(const WAudioInputSpec& inputSpec, WRecorderClock& clock);
// The devices the input offers (main thread); none without the module.
QList<WAudioInputDevice> devices(const WAudioInputSpec& inputSpec);

// Tests that link the module's code into their program use it from there.
void useInProcess(OpenSource open, ListDevices list);

} // namespace WAudioModule
