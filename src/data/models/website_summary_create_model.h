#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// The title and text extracted from a web page for a web source.
struct WebsiteSummaryCreateModel {
    std::optional<QString> title;
    std::optional<QString> content;

    static WebsiteSummaryCreateModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const WebsiteSummaryCreateModel&) const = default;
};
