#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// A transport failure of the HTTP client, sorted by kind. Raised by the request layer and turned
// into the user-facing error by WException::from.
class WHttpFailure : public std::exception {
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,
        cancel,
        connectionError,
        unknown,
    };

    // The underlying socket error: OS error code and address, when the failure came from a socket.
    struct OsError {
        int code = 0;
        QString message;
        QString address;
    };

    WHttpFailure(Kind kind, QString message, QString errorText = {});

    static QString kindName(Kind kind);
    // The component name that appears in a failure's text form (and must not reach users).
    static QString componentName() { return QStringLiteral("WHttpFailure"); }

    const char* what() const noexcept override { return m_what.c_str(); }
    // "WHttpFailure [kind]: message", then the underlying error's text.
    QString toString() const;

    Kind kind;
    QString message;
    // Text of the underlying error (socket or protocol), if any.
    QString errorText;
    std::optional<int> statusCode;
    std::optional<OsError> osError;
    QString uri;

private:
    std::string m_what;
};
