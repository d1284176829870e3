/*
 * Holds one settings row, with the hashtag options nested in a record of their own.
 */
#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// The user's settings record (hashtag settings).
struct SettingsModel {
    struct Data {
        std::optional<bool> tag_enabled; // absent counts as off
        QStringList tags; // never absent

        static Data fromJson(const nlohmann::ordered_json& map);
        nlohmann::ordered_json toJson() const;

        bool operator==(const Data&) const = default;
    };

    std::optional<qint64> id;
    std::optional<qint64> uid;
    // Three states exist: unset, set with an empty tag list, and set with tags. Check that it is
    // set before reading `tags`.
    std::optional<Data> data;
    std::optional<qint64> status;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static SettingsModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const SettingsModel&) const = default;
};
