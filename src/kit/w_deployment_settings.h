#pragma once

#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

// Product data supplied with a deployment: the JSON file named by env OSTREL_DEPLOYMENT. A
// missing or unreadable file, or one that is not a JSON object, gives empty values.
class WDeploymentSettings {
public:
    static WDeploymentSettings load();
    static WDeploymentSettings fromJson(nlohmann::ordered_json json);

    // The text under the key; "" when absent or not a text.
    QString text(const char* key) const;
    // The whole number under the key; none when absent or not a whole number.
    std::optional<qint64> number(const char* key) const;

private:
    nlohmann::ordered_json m_values = nlohmann::ordered_json::object();
};
