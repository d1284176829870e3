#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One cached text under a key; `expireAt` is in epoch milliseconds, -1 for never.
struct WCacheModel {
    std::optional<qint64> id;
    std::optional<QString> key;
    std::optional<QString> value;
    std::optional<qint64> expireAt;

    // Null or missing keys give absent fields; a value of another JSON type throws
    // std::invalid_argument.
    static WCacheModel fromJson(const nlohmann::ordered_json& json);
    // Always the four keys, absent fields as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const WCacheModel&) const = default;
};
