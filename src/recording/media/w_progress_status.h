#pragma once

#include "kit/w_exception.h"

#include <QString>

#include <optional>

// One record of a streamed long operation. The stream ends with one final record (progress 1.0)
// or with one failure record written before the run could start (no progress).
struct WProgressStatus {
    std::optional<double> progress;
    bool isSuccess = true;
    std::optional<WException> exception;

    QString toString() const;
};

// What a probe of an audio file found.
struct WCheckAudioResult {
    bool isOk = false;
    QString message;
    std::optional<QString> log;

    QString toString() const;
};
