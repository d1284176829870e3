#include "kit/w_logger.h"

#include <cstdio>

namespace {

QString textOf(const QVariant& value)
{
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromUtf8(value.typeName() ? value.typeName() : "null");
}

void writeStderr(const char* level, const QString& line)
{
    std::fprintf(stderr, "%s %s\n", level, line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

WLogger& WLogger::instance()
{
    static WLogger logger(QStringLiteral("WLogger"));
    return logger;
}

bool WLogger::developmentBuild()
{
#ifdef OSTREL_DEV_LOGS
    return true;
#else
    return false;
#endif
}

QString WLogger::errorLine(const QString& message) const { return QLatin1Char('[') + m_tag + QStringLiteral("] ") + message; }

QString WLogger::warningLine(std::initializer_list<QVariant> values) const
{
    QStringList parts;
    int taken = 0;
    for (const QVariant& value : values) {
        if (++taken > 7)
            break;
        if (value.isNull())
            continue;
        parts.append(textOf(value));
    }
    return QLatin1Char('[') + m_tag + QStringLiteral("] ") + parts.join(QLatin1Char(' '));
}

void WLogger::error(const QString& message) const
{
    if (developmentBuild())
        writeStderr("E", errorLine(message));
}

void WLogger::warning(std::initializer_list<QVariant> values) const
{
    if (developmentBuild())
        writeStderr("W", warningLine(values));
}

void WLogger::dev(const QString& line)
{
    if (developmentBuild())
        writeStderr("D", line);
}

void WLogger::printed(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
