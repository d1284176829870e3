#pragma once

#include "kit/user/w_num.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The account as the server sends it. Every field may be absent.
struct WUser {
    // Read from the value's text form: a number or a numeric text; anything else gives none.
    std::optional<qint64> id;
    // Id of a linked account of the companion recorder app (read like `id`).
    std::optional<qint64> linkUid;
    // 2 once the first-run sample notebook exists, 3 after a notebook was deleted, -1 for a
    // deleted account that may be restored.
    std::optional<WNum> status;
    std::optional<QString> loginId;
    std::optional<QString> deviceCode;
    std::optional<QString> app;
    std::optional<QString> lang;
    std::optional<QString> platform;
    std::optional<WNum> extra;
    std::optional<WNum> extra2;
    std::optional<QString> region;
    std::optional<QString> email;
    std::optional<QString> role;
    std::optional<QString> nickname;
    // ISO-8601 texts.
    std::optional<QString> updatedTime;
    std::optional<QString> createdTime;
    // "apple", "google", "email" or "skip" (guest).
    std::optional<QString> channel;
    std::optional<bool> isNew;

    // Throws WJsonDecodeError on a present value of the wrong JSON kind.
    static WUser fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const WUser&) const = default;
};

// The answer of an account migration.
struct MigrationResult {
    WUser user;
    // True only when the answer's value is exactly true.
    bool isSuccess = false;

    // Throws WJsonDecodeError when "user" is not a map.
    static MigrationResult fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
};
