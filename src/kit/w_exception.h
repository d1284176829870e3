#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>

// The one error type. `message` is already translated and shown as it is.
class WException : public std::exception {
public:
    WException() = default;
    WException(QString type, QString message, std::optional<QString> details = std::nullopt,
        std::optional<QString> stacktrace = std::nullopt)
        : type(std::move(type))
        , message(std::move(message))
        , details(std::move(details))
        , stacktrace(std::move(stacktrace))
        , m_what(this->message.toStdString())
    { }

    // Any failure as a WException: a WException unchanged; HTTP and platform failures by their
    // kind or code; anything else as "error" with `defaultMessage` (else the temporary-error text).
    static WException from(std::exception_ptr error, const std::optional<QString>& defaultMessage = std::nullopt);
    // The failure of a server envelope whose status is not 0: {"status", "msg", ...}.
    static WException fromApi(const nlohmann::ordered_json& envelope);

    static WException createCancelException();
    static WException createNotFoundException();
    static WException createMaxRetryException();
    static bool isInvalidPhoneNumberException(const WException& exception) { return exception.type == "-24"; }
    static bool isUnverifedPhoneNumberException(const WException& exception) { return exception.type == "-28"; }

    bool isCancelledError() const { return type == QLatin1String("cancelled"); }
    // `message`, unless it looks like an internal error text; then the unknown-error text.
    QString displayMessage() const;

    // {"type", "message", "details", "stacktrace"}, absent fields as null.
    nlohmann::ordered_json toJson() const;

    const char* what() const noexcept override { return m_what.c_str(); }
    // The text form of an exception is its message.
    QString toString() const { return message; }

    QString type;
    QString message;
    std::optional<QString> details;
    std::optional<QString> stacktrace;
    // Set only when the realtime recogniser's session cannot be had: live transcription then
    // moves to the event-stream recogniser.
    bool canFallback = false;

private:
    std::string m_what;
};
