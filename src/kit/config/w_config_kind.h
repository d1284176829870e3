#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

// The kinds a configuration value is read as. Kinds are strict: a whole number is not a real, a
// real is not a whole number, and a text "true" is not a boolean.
template <class T> struct WConfigKind;

template <> struct WConfigKind<bool> {
    static constexpr const char* name = "a boolean";
    static bool accepts(const nlohmann::ordered_json& value) { return value.is_boolean(); }
    static bool read(const nlohmann::ordered_json& value) { return value.get<bool>(); }
};

// Whole numbers that fit a signed 64-bit integer.
template <> struct WConfigKind<qint64> {
    static constexpr const char* name = "a whole number";
    static bool accepts(const nlohmann::ordered_json& value)
    {
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
        return value.is_number_integer();
    }
    static qint64 read(const nlohmann::ordered_json& value) { return value.get<qint64>(); }
};

template <> struct WConfigKind<double> {
    static constexpr const char* name = "a real number";
    static bool accepts(const nlohmann::ordered_json& value) { return value.is_number_float(); }
    static double read(const nlohmann::ordered_json& value) { return value.get<double>(); }
};

template <> struct WConfigKind<QString> {
    static constexpr const char* name = "a text";
    static bool accepts(const nlohmann::ordered_json& value) { return value.is_string(); }
    static QString read(const nlohmann::ordered_json& value)
    {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
};

// A kind that admits none: a stored null gives the default like a missing key.
template <class T> struct WConfigKind<std::optional<T>> {
    static constexpr const char* name = WConfigKind<T>::name;
    static bool accepts(const nlohmann::ordered_json& value) { return WConfigKind<T>::accepts(value); }
    static std::optional<T> read(const nlohmann::ordered_json& value) { return WConfigKind<T>::read(value); }
};

namespace WConfigKindDetail {

const char* kindOf(const nlohmann::ordered_json& value);

} // namespace WConfigKindDetail

// Typed reads of one configuration map, shared by the provider and the app's catalogue. A missing
// or null key, or a value of another kind, yields the default; never fails.
namespace WConfigLookup {

const nlohmann::ordered_json* find(const nlohmann::ordered_json& config, std::string_view key);
// Names only the kinds: configuration values may hold credentials and never reach a log.
void reportWrongKind(std::string_view key, const nlohmann::ordered_json& value, const char* expected);

template <class T> T get(const nlohmann::ordered_json& config, std::string_view key, const T& defaultValue)
{
    const nlohmann::ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!WConfigKind<T>::accepts(*value)) {
        reportWrongKind(key, *value, WConfigKind<T>::name);
        return defaultValue;
    }
    return WConfigKind<T>::read(*value);
}

// A copy of the key's list when every element is of kind T.
template <class T>
QList<T> getList(const nlohmann::ordered_json& config, std::string_view key, const QList<T>& defaultValue)
{
    const nlohmann::ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_array()) {
        reportWrongKind(key, *value, "a list");
        return defaultValue;
    }
    QList<T> list;
    list.reserve(qsizetype(value->size()));
    for (const nlohmann::ordered_json& element : *value) {
        if (element.is_null() || !WConfigKind<T>::accepts(element)) {
            reportWrongKind(key, element, WConfigKind<T>::name);
            return defaultValue;
        }
        list.append(WConfigKind<T>::read(element));
    }
    return list;
}

nlohmann::ordered_json getMap(
    const nlohmann::ordered_json& config, std::string_view key, const nlohmann::ordered_json& defaultValue);

} // namespace WConfigLookup
