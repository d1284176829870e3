#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class ConfigProviderExtension;

// The ways to add a source to a notebook that the home page offers. Each row is a map
// with the text keys "id", "icon", "name" and "description".
class FeatureListData {
public:
    struct Sources {
        // The remote configuration; none when no configuration object exists.
        std::function<std::optional<ConfigProviderExtension>()> config;
        // The signed-in user's role id; none when no user holder is mounted.
        std::function<std::optional<QString>()> roleId;
    };

    // The process-wide catalogue: it reads the mounted configuration and user holders.
    static FeatureListData& instance();

    explicit FeatureListData(Sources sources);

    // Built anew on every read: names follow the current language and configuration.
    QList<nlohmann::ordered_json> list() const;
    // Id to row, built from list() at its first read and kept as it was then.
    const nlohmann::ordered_json& idToItem() const;

private:
    bool phoneEnabled() const;

    Sources m_sources;
    mutable std::optional<nlohmann::ordered_json> m_idToItem;
};
