#pragma once

#include <QByteArray>
#include <QString>

namespace testserver {

class StandInServer;

// The web host's files of the sample notebook a new account finds: its introduction recording
// ("/setup/notebook0.mp3", 258 s) and that recording's transcript as text
// ("/setup/notebook0.txt", nine segments [start second, text, speaker]). Served without signing,
// as public web files are.
inline constexpr const char* kStandInSetupAudio = "setup/notebook0.mp3";
inline constexpr const char* kStandInSetupTranscript = "setup/notebook0.txt";
inline constexpr int kStandInSetupAudioSeconds = 258;

QByteArray standInSetupTranscript();
// Makes the recording with ffmpeg (a quiet tone, mono, low bit rate) and puts both files;
// false when ffmpeg fails (the transcript is put all the same).
bool putStandInSetupFiles(StandInServer& server);

} // namespace testserver
