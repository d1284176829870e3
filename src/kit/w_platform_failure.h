#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// A failure reported by a platform call (a host channel or a system service), with its error code.
class WPlatformFailure : public std::exception {
public:
    WPlatformFailure(QString code, QString message = {}, std::optional<QString> details = std::nullopt)
        : code(std::move(code))
        , message(std::move(message))
        , details(std::move(details))
        , m_what(QStringLiteral("PlatformFailure(%1, %2)").arg(this->code, this->message).toStdString())
    { }

    const char* what() const noexcept override { return m_what.c_str(); }

    QString code;
    QString message;
    std::optional<QString> details;

private:
    std::string m_what;
};
