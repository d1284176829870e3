#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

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
