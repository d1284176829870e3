/*
 * Gives the generic WConfigLookup templates plain, typed entry points. Each function only fixes
 * the value type and passes its arguments on, so the strict rules for kinds and defaults live in
 * one place. Callers include a header that needs no more than the JSON forward declarations, while
 * the full JSON library is needed here.
 */
#include "data/config/config_lookup.h"

#include "kit/config/w_config_kind.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

qint64 configGetInt(const ordered_json& config, std::string_view key, qint64 defaultValue)
{
    return WConfigLookup::get<qint64>(config, key, defaultValue);
}

double configGetReal(const ordered_json& config, std::string_view key, double defaultValue)
{
    return WConfigLookup::get<double>(config, key, defaultValue);
}

// The optional is part of the requested type, so an absent number stays distinct from 0.
std::optional<double> configGetOptionalReal(
    const ordered_json& config, std::string_view key, std::optional<double> defaultValue)
{
    return WConfigLookup::get<std::optional<double>>(config, key, defaultValue);
}

bool configGetBool(const ordered_json& config, std::string_view key, bool defaultValue)
{
    return WConfigLookup::get<bool>(config, key, defaultValue);
}

QString configGetText(const ordered_json& config, std::string_view key, const QString& defaultValue)
{
    return WConfigLookup::get<QString>(config, key, defaultValue);
}

std::optional<QString> configGetOptionalText(
    const ordered_json& config, std::string_view key, const std::optional<QString>& defaultValue)
{
    return WConfigLookup::get<std::optional<QString>>(config, key, defaultValue);
}

// Goes through getList, not get, because the kind of the elements has to be checked too.
QList<qint64> configGetIntList(const ordered_json& config, std::string_view key, const QList<qint64>& defaultValue)
{
    return WConfigLookup::getList<qint64>(config, key, defaultValue);
}

QStringList configGetTextList(const ordered_json& config, std::string_view key, const QStringList& defaultValue)
{
    return WConfigLookup::getList<QString>(config, key, defaultValue);
}

// Returns its own copy, so the result stays valid when the configuration is replaced.
ordered_json configGetMap(const ordered_json& config, std::string_view key, const ordered_json& defaultValue)
{
    return WConfigLookup::getMap(config, key, defaultValue);
}
