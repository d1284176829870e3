#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// An image stored in the object store by an upload.
struct WImageModel {
    std::optional<QString> url;
    std::optional<QString> key; // the object key
    std::optional<QString> fileName;

    // `fileName` comes from "file_name", or from "fileName" when "file_name" is absent.
    static WImageModel fromJson(const nlohmann::ordered_json& map);
    // Keys "url", "file_name", "key".
    nlohmann::ordered_json toJson() const;

    bool operator==(const WImageModel&) const = default;
};
