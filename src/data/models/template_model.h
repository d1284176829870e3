#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// A note template written by the user.
struct TemplateModel {
    std::optional<qint64> id;
    std::optional<qint64> uid;
    std::optional<QString> title;
    std::optional<QString> lang; // absent when no language was chosen
    std::optional<QString> type; // id of the built-in template it is based on
    std::optional<QString> content; // the prompt
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static TemplateModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const TemplateModel&) const = default;
};
