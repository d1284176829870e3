#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

// Typed reads of the remote configuration (a JSON object). Each returns the key's
// value when it is present, not null and of the asked kind, else the default.
// Kinds are strict: a whole number is not a real, a real is not a whole number, and
// a text "true" is not a boolean. A value of the wrong kind writes the development
// line "failed to get config: ..." (naming the key and the kinds, never the value);
// a missing or null value is silent. Reads never throw.

qint64 configGetInt(const nlohmann::ordered_json& config, std::string_view key, qint64 defaultValue);
double configGetReal(const nlohmann::ordered_json& config, std::string_view key, double defaultValue);
std::optional<double> configGetOptionalReal(
    const nlohmann::ordered_json& config, std::string_view key, std::optional<double> defaultValue = std::nullopt);
bool configGetBool(const nlohmann::ordered_json& config, std::string_view key, bool defaultValue);
QString configGetText(const nlohmann::ordered_json& config, std::string_view key, const QString& defaultValue);
std::optional<QString> configGetOptionalText(const nlohmann::ordered_json& config, std::string_view key,
    const std::optional<QString>& defaultValue = std::nullopt);

// A list whose every element has the kind, copied; any other element gives the whole default.
QList<qint64> configGetIntList(
    const nlohmann::ordered_json& config, std::string_view key, const QList<qint64>& defaultValue);
QStringList configGetTextList(
    const nlohmann::ordered_json& config, std::string_view key, const QStringList& defaultValue);

// A map (JSON object), copied; never merged with the default.
nlohmann::ordered_json configGetMap(
    const nlohmann::ordered_json& config, std::string_view key, const nlohmann::ordered_json& defaultValue);
