/*
 * Renders progress records and check results as one line of text, writing "null" for values that
 * are absent.
 */
#include "recording/media/w_progress_status.h"

namespace {

// An empty text stays empty, so it can be told apart from an absent one.
QString progressStatusText(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}

QString progressStatusBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString WProgressStatus::toString() const
{
    // QString::number keeps six significant digits by default, so 0.123456789 appears as 0.123457.
    const QString progressText = progress ? QString::number(*progress) : QStringLiteral("null");
    const QString exceptionText = exception ? exception->toString() : QStringLiteral("null");
    return QStringLiteral("WProgressStatus(progress: ") + progressText + QStringLiteral(", isSuccess: ")
        + progressStatusBool(isSuccess) + QStringLiteral(", exception: ") + exceptionText + QLatin1Char(')');
}

QString WCheckAudioResult::toString() const
{
    return QStringLiteral("WCheckAudioResult(isOk: ") + progressStatusBool(isOk) + QStringLiteral(", message: ")
        + message + QStringLiteral(", log: ") + progressStatusText(log) + QLatin1Char(')');
}
