/*
 * A plain value record of one recording, in which a field can be unset, distinct from zero or an
 * empty text.
 */
#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// A recording held by the user's linked voice-recorder account.
struct RecorderNotebook {
    std::optional<qint64> id;
    std::optional<qint64> uid;
    std::optional<qint64> type;
    std::optional<qint64> duration; // milliseconds
    std::optional<QString> lang;
    std::optional<QString> trans_lang;
    std::optional<QString> title;
    std::optional<QString> suggestion;
    std::optional<QString> snippet;
    std::optional<QString> audio;
    std::optional<QString> transcript;
    std::optional<qint64> stat;
    std::optional<qint64> status;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static RecorderNotebook fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    // Compares member by member; an unset field equals only another unset one, so a missing
    // duration differs from a duration of 0.
    bool operator==(const RecorderNotebook&) const = default;
};
