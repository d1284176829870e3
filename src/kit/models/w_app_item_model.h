#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// One entry of a list of applications (icon, title, description; a tap opens `url`).
struct WAppItemModel {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> url;
    std::optional<QString> icon;

    static WAppItemModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const WAppItemModel&) const = default;
};
