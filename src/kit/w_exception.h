#pragma once

#include <QString>

#include <exception>
#include <optional>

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
    {
    }

    const char* what() const noexcept override { return m_what.c_str(); }
    // The text form of an exception is its message.
    QString toString() const { return message; }

    QString type;
    QString message;
    std::optional<QString> details;
    std::optional<QString> stacktrace;

private:
    std::string m_what;
};
