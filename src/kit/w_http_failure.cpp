/*
 * Builds a failure's text from its kind, message and underlying error, and stores it as bytes at
 * construction, so that what() has a lasting string to point into.
 */
#include "kit/w_http_failure.h"

WHttpFailure::WHttpFailure(Kind kind, QString message, QString errorText)
    : kind(kind)
    , message(std::move(message))
    , errorText(std::move(errorText))
{
    // Runs after the members are set, because toString() reads them. Later changes to the public
    // fields show in toString() but not in what().
    m_what = toString().toStdString();
}

QString WHttpFailure::kindName(Kind kind)
{
    switch (kind) {
    case Kind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case Kind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case Kind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case Kind::badCertificate:
        return QStringLiteral("badCertificate");
    case Kind::badResponse:
        return QStringLiteral("badResponse");
    case Kind::cancel:
        return QStringLiteral("cancel");
    case Kind::connectionError:
        return QStringLiteral("connectionError");
    case Kind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString WHttpFailure::toString() const
{
    QString text = componentName() + QStringLiteral(" [") + kindName(kind) + QStringLiteral("]: ") + message;
    if (!errorText.isEmpty())
        text += QStringLiteral("\nError: ") + errorText;
    return text;
}
