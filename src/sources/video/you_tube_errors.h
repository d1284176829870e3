#pragma once

#include "kit/w_exception.h"

// Failures of reading a video's watch page. Each is a WException of type "error" with a fixed
// English text, which the caption caller wraps for the user.
class TooManyRequestsError : public WException {
public:
    TooManyRequestsError()
        : WException(QStringLiteral("error"), QStringLiteral("Too many requests"))
    { }
};

class VideoUnavailableError : public WException {
public:
    VideoUnavailableError()
        : WException(QStringLiteral("error"), QStringLiteral("Video is unavailable"))
    { }
};

class MetricNotAvailableError : public WException {
public:
    MetricNotAvailableError()
        : WException(QStringLiteral("error"), QStringLiteral("Metric is not available for this video"))
    { }
};

class PrivateVideoError : public WException {
public:
    PrivateVideoError()
        : WException(QStringLiteral("error"),
            QStringLiteral("This video is private and cannot be accessed. Please upload a public video."))
    { }
};
