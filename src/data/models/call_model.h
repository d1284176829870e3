#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// A recorded phone call; one row of "w_call2" (JSON keys are the column names).
struct CallModel {
    std::optional<qint64> id; // local row id; the server's call id goes to `remote_id`
    std::optional<qint64> uid;
    std::optional<QString> v_num; // the service number the user dials
    std::optional<QString> remote_id;
    std::optional<qint64> status; // 3 finished, 4 ended without a notebook
    std::optional<qint64> duration;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static CallModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const CallModel&) const = default;
};

// The user's verified phone number for recorded calls.
struct PhoneCallModel {
    std::optional<qint64> id;
    std::optional<qint64> uid;
    std::optional<QString> phone;
    std::optional<qint64> flag; // announcement: 0 off, anything else (or absent) on
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static PhoneCallModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const PhoneCallModel&) const = default;
};
