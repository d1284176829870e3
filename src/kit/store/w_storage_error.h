#pragma once

#include <QString>

#include <stdexcept>

// A failure of the local stores (preferences, boxes). Not a WException: its text is internal,
// and callers that show it convert it first.
class WStorageError : public std::runtime_error {
public:
    explicit WStorageError(const QString& message)
        : std::runtime_error(message.toStdString())
    { }
};
