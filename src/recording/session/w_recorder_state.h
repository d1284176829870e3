#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QMetaType>
#include <QString>

// One level reading of the recorder, in dB (0 full scale down to -160 for silence).
struct WRecorderAmplitude {
    double max = 0;
    double current = 0;

    // Each value read as a number; 0 when absent. Throws WJsonDecodeError on a non-map.
    static WRecorderAmplitude fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    // "Amplitude{max: ..., current: ...}"
    QString toString() const;

    bool operator==(const WRecorderAmplitude&) const = default;
};

// One state event of the recorder.
struct WRecorderState {
    QString state; // "stop", "record" or "pause"
    double duration = 0; // seconds
    WRecorderAmplitude amplitude;
    QList<WRecorderAmplitude> amplitudes;

    // A missing or non-map "amplitude" reads as zeros; a missing "amplitudes" as an empty list.
    static WRecorderState fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    WRecorderState copyWith(QList<WRecorderAmplitude> newAmplitudes, double newDuration) const;
    // "State{state: ..., duration: ..., amplitude: ...}"
    QString toString() const;

    bool operator==(const WRecorderState&) const = default;
};

Q_DECLARE_METATYPE(WRecorderState)
