#pragma once

// The cache record belongs to the kit's record stores. Until those are merged into this branch, a stand-in of the
// same shape keeps the cache table building; once the kit's header is there it is used and this one steps aside.
#if __has_include("kit/store/w_cache_model.h")
#include "kit/store/w_cache_model.h"
#else
#define OSTREL_DB_CACHE_MODEL_STAND_IN 1

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// One cached text under a key; `expireAt` is in epoch milliseconds, -1 for never.
struct WCacheModel {
    std::optional<qint64> id;
    std::optional<QString> key;
    std::optional<QString> value;
    std::optional<qint64> expireAt;

    static WCacheModel fromJson(const nlohmann::ordered_json& json);
    // Always the four keys, absent fields as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const WCacheModel&) const = default;
};
#endif
