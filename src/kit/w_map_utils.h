#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>
#include <vector>

// A key and its value, in that order.
template <typename K, typename V> struct WMapEntry {
    K key;
    V value;
};

// Operations on JSON-shaped maps (ordered_json objects). Every result is a new map in insertion
// order; inputs are never modified. A null value is an absent value.
class WMapUtils {
public:
    using Json = nlohmann::ordered_json;

    static Json clearNull(const Json& map);
    // A map as a payload with text keys; anything else gives an empty map.
    static Json castToPayload(const Json& value);
    // Any associative container (std::map, QMap, QHash ...): keys become their text form; when two
    // keys have the same text form the later entry wins.
    template <typename Map>
    requires requires(const Map& m)
    {
        m.begin();
        typename Map::key_type;
    }
    static Json castToPayload(const Map& map)
    {
        Json result = Json::object();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if constexpr (requires { it.key(); })
                result[textOfKey(it.key())] = jsonOf(it.value());
            else
                result[textOfKey(it->first)] = jsonOf(it->second);
        }
        return result;
    }
    static Json pick(const Json& map, const QStringList& keys);
    static Json omit(const Json& map, const QStringList& keys);
    static Json merge(const std::vector<Json>& maps);
    static std::vector<WMapEntry<QString, Json>> toEntries(const Json& map);
    // Same size, and every key of a has in b an equal value (a key missing from b counts as null).
    // Values compare by value, nested maps and lists included.
    static bool isEqual(const Json& a, const Json& b);
    // The de-duplication key: the x31 hash of the sorted entry texts. Equal for maps with the
    // same entries in any order, also nested; list elements keep their order.
    static QString getHashKey(const Json& map);

private:
    template <typename V> static Json jsonOf(const V& value)
    {
        if constexpr (std::is_same_v<V, QString>)
            return value.toStdString();
        else
            return Json(value);
    }

    template <typename K> static std::string textOfKey(const K& key)
    {
        if constexpr (std::is_same_v<K, QString>)
            return key.toStdString();
        else if constexpr (std::is_convertible_v<K, std::string>)
            return std::string(key);
        else if constexpr (std::is_arithmetic_v<K>)
            return Json(key).dump();
        else
            return QString(key).toStdString();
    }
};

// Operations on a map with text keys.
class WMapExtension {
public:
    using Json = nlohmann::ordered_json;
    static Json clearNull(const Json& map) { return WMapUtils::clearNull(map); }
    // A copy of the map, then every entry of other (other's values win; new keys go last).
    static Json merge(const Json& map, const Json& other);
    static std::vector<WMapEntry<QString, Json>> wToEntries(const Json& map) { return WMapUtils::toEntries(map); }
};

class WCommonMapExtension {
public:
    // Compact JSON text; "" when encoding fails (for example on malformed UTF-8 in a text).
    static QString toJsonString(const nlohmann::ordered_json& map);
};
