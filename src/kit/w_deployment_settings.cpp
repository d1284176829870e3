/*
 * Reads a deployment's JSON object and answers typed lookups by key. load() finds the file through
 * the environment and passes what it parsed to fromJson(), which keeps objects only. Each failure
 * therefore ends in an empty object, and text() and number() can search it without checking its
 * kind.
 */
#include "kit/w_deployment_settings.h"

#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <QFile>

WDeploymentSettings WDeploymentSettings::fromJson(nlohmann::ordered_json json)
{
    WDeploymentSettings settings;
    if (json.is_object())
        settings.m_values = std::move(json);
    return settings;
}

WDeploymentSettings WDeploymentSettings::load()
{
    const QString path = qEnvironmentVariable("OSTREL_DEPLOYMENT");
    // An unset variable is a normal case and gives no warning, unlike a file that cannot be
    // opened.
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WLogger(QStringLiteral("WDeploymentSettings")).warning(QStringLiteral("cannot read ") + path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    nlohmann::ordered_json json;
    WJson::tryParse(std::string_view(bytes.constData(), std::size_t(bytes.size())), json);
    if (!json.is_object())
        WLogger(QStringLiteral("WDeploymentSettings")).warning(path + QStringLiteral(" is not a JSON object"));
    return fromJson(std::move(json));
}

QString WDeploymentSettings::text(const char* key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> WDeploymentSettings::number(const char* key) const
{
    const auto it = m_values.find(key);
    // A JSON 3 passes, while 3.0 and "3" count as absent.
    if (it == m_values.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}
