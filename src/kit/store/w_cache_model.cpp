/*
 * Converts a cached entry to and from JSON, with null standing for an absent field in both
 * directions. The readers share one lookup that treats a missing key like null, so their type
 * checks see only real values.
 */
#include "kit/store/w_cache_model.h"

#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

// The pointer leads into `json` and is valid only while that value lives unchanged.
const Json* present(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

std::optional<qint64> readInt(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value)
        return std::nullopt;
    // The test is on the JSON type, not the amount: 5 is accepted, 5.0 throws.
    if (!value->is_number_integer())
        throw std::invalid_argument(std::string("WCacheModel: \"") + key + "\" is not an integer");
    return value->get<qint64>();
}

std::optional<QString> readText(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw std::invalid_argument(std::string("WCacheModel: \"") + key + "\" is not a text");
    return QString::fromStdString(value->get<std::string>());
}

template <typename T> Json orNull(const std::optional<T>& value)
{
    if (!value)
        return nullptr;
    // The JSON library has no conversion for QString, so text goes through UTF-8.
    if constexpr (std::is_same_v<T, QString>)
        return value->toStdString();
    else
        return *value;
}

} // namespace

WCacheModel WCacheModel::fromJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("WCacheModel: not a JSON object");
    WCacheModel model;
    model.id = readInt(json, "id");
    model.key = readText(json, "key");
    model.value = readText(json, "value");
    model.expireAt = readInt(json, "expire_at");
    return model;
}

Json WCacheModel::toJson() const
{
    // A model with only a key writes null for the other three fields and reads back equal.
    Json json = Json::object();
    json["id"] = orNull(id);
    json["key"] = orNull(key);
    json["value"] = orNull(value);
    json["expire_at"] = orNull(expireAt);
    return json;
}
