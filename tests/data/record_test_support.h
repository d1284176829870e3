#pragma once

#include "kit/w_json.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <string>

namespace recordtest {

using Json = WJson::Json;

inline Json json(const std::string& text)
{
    return Json::parse(text);
}

// The keys of a map in their order, joined with ",".
inline std::string keysOf(const Json& map)
{
    std::string keys;
    for (const auto& [key, value] : map.items())
        keys += (keys.empty() ? "" : ",") + key;
    return keys;
}

// Equal as JSON values whatever the key order of maps.
inline bool sameValue(const Json& a, const Json& b)
{
    return nlohmann::json::parse(WJson::dump(a)) == nlohmann::json::parse(WJson::dump(b));
}

// The record decoded and encoded again, as compact JSON text.
template <class R> std::string roundTrip(const std::string& text)
{
    return WJson::dump(R::fromJson(json(text)).toJson());
}

} // namespace recordtest
