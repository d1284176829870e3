#pragma once

#include "data/models/output.h"
#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// One exchange of a notebook chat.
struct ChatRecordModel {
    std::optional<qint64> key; // creation stamp in ms; the entry key in the box
    std::optional<QString> ws_status; // "loading", "creating", "error"; absent when finished
    std::optional<bool> ws;
    std::optional<qint64> id;
    std::optional<qint64> uid;
    std::optional<qint64> nid;
    std::optional<QString> input;
    std::optional<QString> error_message;
    std::optional<QString> ws_output;
    std::optional<Output> output;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static ChatRecordModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const ChatRecordModel&) const = default;
};

// The answer preferences of one notebook.
struct PreferenceModel {
    std::optional<qint64> nid;
    std::optional<QString> language;
    std::optional<QString> length; // "short", "medium", "long"
    std::optional<QString> instruction;
    std::optional<bool> citation;

    static PreferenceModel fromJson(const nlohmann::ordered_json& map);
    // Keeps nulls (the store and the chat question drop them).
    nlohmann::ordered_json toJson() const;

    bool operator==(const PreferenceModel&) const = default;
};
