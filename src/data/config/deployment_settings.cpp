/*
 * Turns a deployment's JSON file into settings held in memory. instance() picks the path,
 * fromFile() loads and parses the text, and fromJson() copies out the fields it knows. Each stage
 * falls back to empty settings, while a single field of the wrong kind is skipped on its own, so
 * the rest of the file still counts.
 */
#include "data/config/deployment_settings.h"

#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <QFile>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

QString settingsTextAt(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    // The kind check comes before the read because get<std::string>() throws on a number or null;
    // such a value reads like a missing key.
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

DeploymentSettings DeploymentSettings::fromJson(const ordered_json& root)
{
    DeploymentSettings settings;
    if (!root.is_object())
        return settings;
    settings.m_webHost = settingsTextAt(root, "web_host");
    // "host//" loses both slashes, and a lone "/" ends as empty text, which stops the loop.
    while (settings.m_webHost.endsWith(QLatin1Char('/')))
        settings.m_webHost.chop(1);
    settings.m_saltPiece = settingsTextAt(root, "credential_salt_piece");
    settings.m_ivPiece = settingsTextAt(root, "credential_iv_piece");
    const auto defaults = root.find("remote_config_defaults");
    if (defaults != root.end() && defaults->is_object()) {
        for (const auto& [key, value] : defaults->items()) {
            if (value.is_string())
                settings.m_configDefaults.insert(
                    QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
        }
    }
    const auto apps = root.find("recommended_apps");
    if (apps != root.end() && apps->is_array()) {
        for (const ordered_json& app : *apps) {
            // The try sits inside the loop, so a bad entry costs only itself and later ones are
            // still appended.
            try {
                settings.m_recommendedApps.append(WAppItemModel::fromJson(app));
            } catch (...) {
                // Not an app entry: left out.
            }
        }
    }
    return settings;
}

DeploymentSettings DeploymentSettings::fromFile(const QString& path)
{
    const WLogger log(QStringLiteral("DeploymentSettings"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log.warning(QStringLiteral("cannot read ") + path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    // No exceptions from the parser: its messages quote the text, which may hold secrets.
    ordered_json root;
    // An array or a bare number parses too; it is turned away here, where the path can be logged,
    // as fromJson() would return empty settings silently.
    if (!WJson::tryParse(std::string_view(bytes.constData(), std::size_t(bytes.size())), root) || !root.is_object()) {
        log.warning(QStringLiteral("not a JSON object: ") + path);
        return {};
    }
    return fromJson(root);
}

const DeploymentSettings& DeploymentSettings::instance()
{
    // A local static is initialised once, even with several threads, so later changes to the
    // variable or the file go unseen.
    static const DeploymentSettings settings = [] {
        const QString path = qEnvironmentVariable("OSTREL_DEPLOYMENT");
        return path.isEmpty() ? DeploymentSettings() : fromFile(path);
    }();
    return settings;
}

QString DeploymentSettings::configDefault(std::string_view key) const
{
    return m_configDefaults.value(QString::fromUtf8(key.data(), qsizetype(key.size())));
}
