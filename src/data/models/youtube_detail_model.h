#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// The details of a video in the fields of the oEmbed response (without its HTML).
struct YoutubeDetailModel {
    std::optional<QString> title;
    std::optional<QString> author_name;
    std::optional<QString> author_url;
    std::optional<QString> type;
    std::optional<qint64> height;
    std::optional<qint64> width;
    std::optional<QString> version;
    std::optional<QString> provider_name;
    std::optional<QString> provider_url;
    std::optional<qint64> thumbnail_height;
    std::optional<qint64> thumbnail_width;
    std::optional<QString> thumbnail_url;

    static YoutubeDetailModel fromJson(const nlohmann::ordered_json& map);
    // The text must hold a JSON map. Throws WJsonDecodeError.
    static YoutubeDetailModel fromRawJson(const QString& text);
    nlohmann::ordered_json toJson() const;
    QString toRawJson() const;

    bool operator==(const YoutubeDetailModel&) const = default;
};
