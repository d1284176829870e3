#pragma once

#include "kit/models/w_app_item_model.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <string_view>

// Values a deployment supplies instead of compiling them in: the product web site
// under which link defaults stand, and the built-in defaults of remote-configuration
// keys that carry credentials or outside links. Read from the JSON file named by the
// environment variable OSTREL_DEPLOYMENT:
//   {
//     "web_host": "https://www.example.com",
//     "remote_config_defaults": {"aw_rw_bk": "...", "google_credential": "...", "discord_url": "..."},
//     "credential_salt_piece": "abcd",
//     "credential_iv_piece": "wxyz",
//     "recommended_apps": [{"title": "...", "description": "...", "url": "https://...", "icon": "..."}]
//   }
// Anything absent (or the whole file) leaves the empty text. Values are never logged.
class DeploymentSettings {
public:
    DeploymentSettings() = default;

    static DeploymentSettings fromJson(const nlohmann::ordered_json& root);
    // An unreadable or malformed file gives empty settings and a warning naming the path only.
    static DeploymentSettings fromFile(const QString& path);
    // The settings of this process, read once from OSTREL_DEPLOYMENT.
    static const DeploymentSettings& instance();

    // Scheme and host of the product web site, without a trailing "/".
    const QString& webHost() const { return m_webHost; }
    // The deployment's default for a remote-configuration key; empty when it has none.
    QString configDefault(std::string_view key) const;
    // The four-character pieces from which salt and IV defaults are built.
    const QString& saltPiece() const { return m_saltPiece; }
    const QString& ivPiece() const { return m_ivPiece; }
    // The maker's other apps that the settings recommend, in the file's order; an entry that is
    // not an object of texts is left out.
    const QList<WAppItemModel>& recommendedApps() const { return m_recommendedApps; }

private:
    QString m_webHost;
    QHash<QString, QString> m_configDefaults;
    QString m_saltPiece;
    QString m_ivPiece;
    QList<WAppItemModel> m_recommendedApps;
};
