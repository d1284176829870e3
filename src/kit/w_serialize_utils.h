#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>
#include <vector>

class WSerializeUtils {
public:
    using Json = nlohmann::ordered_json;

    // The JSON value of the text; nothing for "" (without parsing) or invalid JSON.
    static std::optional<Json> tryParse(const QString& text);

    // The JSON list of the text as a list of T; empty for "", invalid JSON or a non-list. An
    // element that is not a T throws nlohmann::json::type_error.
    template <typename T = Json> static std::vector<T> parseList(const QString& text)
    {
        std::vector<T> result;
        const std::optional<Json> json = tryParse(text);
        if (!json || !json->is_array())
            return result;
        for (const Json& element : *json) {
            if constexpr (std::is_same_v<T, Json>)
                result.push_back(element);
            else if constexpr (std::is_same_v<T, QString>)
                result.push_back(QString::fromStdString(element.get<std::string>()));
            else
                result.push_back(element.get<T>());
        }
        return result;
    }
};
