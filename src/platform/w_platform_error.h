#pragma once

#include <QString>

#include <stdexcept>

// A failure of a platform service, with a code the kit sorts on ("camera_unavailable",
// "photo_access_denied"). The kit turns it into its own platform-failure type.
class WPlatformError : public std::runtime_error {
public:
    WPlatformError(QString code, QString message)
        : std::runtime_error(message.toStdString())
        , code(std::move(code))
        , message(std::move(message))
    { }

    QString code;
    QString message;
};
