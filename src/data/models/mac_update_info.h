#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// The answer of the update check. Decoding is lenient: no value of its keys fails it.
struct MacUpdateInfo {
    bool has_update = false; // only a JSON true counts
    QString latest_version;
    qint64 latest_build = 0; // the value's text read as a decimal integer, else 0
    bool force_update = false;
    QString download_url;
    std::optional<QString> release_notes;

    // Only a map that is not a JSON object fails.
    static MacUpdateInfo fromJson(const nlohmann::ordered_json& map);

    bool operator==(const MacUpdateInfo&) const = default;
};
