#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <variant>

// A JSON number that keeps whether it was whole (2) or real (2.0), so it encodes as it came.
class WNum {
public:
    WNum(qint64 value = 0)
        : m_value(value)
    { }
    WNum(int value)
        : m_value(qint64(value))
    { }
    WNum(double value)
        : m_value(value)
    { }

    bool isWhole() const { return std::holds_alternative<qint64>(m_value); }
    double toDouble() const { return isWhole() ? double(std::get<qint64>(m_value)) : std::get<double>(m_value); }
    // A real is truncated toward zero.
    qint64 toInt() const { return isWhole() ? std::get<qint64>(m_value) : qint64(std::get<double>(m_value)); }

    nlohmann::ordered_json toJson() const
    {
        return isWhole() ? nlohmann::ordered_json(std::get<qint64>(m_value))
                         : nlohmann::ordered_json(std::get<double>(m_value));
    }

    // Same value and same kind.
    bool operator==(const WNum& other) const = default;

private:
    std::variant<qint64, double> m_value;
};
