#pragma once

#include <QList>
#include <QString>

// One input device as the recorder channel lists it.
struct WAudioInputDevice {
    QString uid;
    QString portName;
    QString portType;
};

// Which input feeds the recorder, from the setting OSTREL_RECORDER_INPUT:
//   "system" (default)   the system's default input through Qt Multimedia
//   "none"               no input device at all
//   "sine" / "ramp"      generated 48 kHz mono 16-bit audio; "sine?frequency=440&amplitude=0.5",
//                        "ramp?pace=burst&seconds=600" (pace: "realtime" or "burst"; seconds: length)
//   "wav?file=<path>"    a WAV file, paced like the generators
struct WAudioInputSpec {
    enum class Kind { System, None, Sine, Ramp, Wav };
    Kind kind = Kind::System;
    bool burst = false;
    double seconds = 0; // 0: endless
    double frequency = 440;
    double amplitude = 0.5;
    QString file;

    // Unknown kinds fall back to the system input; `error` tells why.
    static WAudioInputSpec parse(const QString& text, QString* error = nullptr);
    static WAudioInputSpec fromEnvironment();
};
