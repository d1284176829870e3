#include "data/config/config_lookup.h"

#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

#include <limits>

using nlohmann::ordered_json;

namespace {

// The value under `key`, or nullptr when the configuration is not an object or the
// key is missing or null.
const ordered_json* find(const ordered_json& config, std::string_view key)
{
    if (!config.is_object())
        return nullptr;
    const auto it = config.find(std::string(key));
    if (it == config.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool isInt(const ordered_json& value);

const char* kindOf(const ordered_json& value)
{
    if (value.is_number_unsigned() && !isInt(value))
        return "a whole number out of range";
    if (value.is_number_integer())
        return "a whole number";
    if (value.is_number_float())
        return "a real number";
    if (value.is_string())
        return "a text";
    if (value.is_boolean())
        return "a boolean";
    if (value.is_array())
        return "a list";
    if (value.is_object())
        return "a map";
    return "null";
}

// Only kinds are named: configuration values include credentials and never reach a log.
void reportWrongKind(std::string_view key, const ordered_json& value, const char* expected)
{
    WLogger::dev(QStringLiteral("failed to get config: \"%1\" holds %2, expected %3")
                     .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QString::fromLatin1(kindOf(value)),
                         QString::fromLatin1(expected)));
}

// Whole numbers that fit a signed 64-bit integer; larger unsigned values do not.
bool isInt(const ordered_json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return value.is_number_integer();
}

QString toQString(const ordered_json& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

} // namespace

qint64 configGetInt(const ordered_json& config, std::string_view key, qint64 defaultValue)
{
    const ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!isInt(*value)) {
        reportWrongKind(key, *value, "a whole number");
        return defaultValue;
    }
    return value->get<qint64>();
}

double configGetReal(const ordered_json& config, std::string_view key, double defaultValue)
{
    return configGetOptionalReal(config, key, defaultValue).value_or(defaultValue);
}

std::optional<double> configGetOptionalReal(
    const ordered_json& config, std::string_view key, std::optional<double> defaultValue)
{
    const ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_number_float()) {
        reportWrongKind(key, *value, "a real number");
        return defaultValue;
    }
    return value->get<double>();
}

bool configGetBool(const ordered_json& config, std::string_view key, bool defaultValue)
{
    const ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_boolean()) {
        reportWrongKind(key, *value, "a boolean");
        return defaultValue;
    }
    return value->get<bool>();
}

QString configGetText(const ordered_json& config, std::string_view key, const QString& defaultValue)
{
    return configGetOptionalText(config, key, defaultValue).value_or(defaultValue);
}

std::optional<QString> configGetOptionalText(
    const ordered_json& config, std::string_view key, const std::optional<QString>& defaultValue)
{
    const ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_string()) {
        reportWrongKind(key, *value, "a text");
        return defaultValue;
    }
    return toQString(*value);
}

QList<qint64> configGetIntList(const ordered_json& config, std::string_view key, const QList<qint64>& defaultValue)
{
    const ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_array()) {
        reportWrongKind(key, *value, "a list of whole numbers");
        return defaultValue;
    }
    QList<qint64> result;
    result.reserve(qsizetype(value->size()));
    for (const ordered_json& element : *value) {
        if (!isInt(element)) {
            reportWrongKind(key, element, "whole numbers in the list");
            return defaultValue;
        }
        result.append(element.get<qint64>());
    }
    return result;
}

QStringList configGetTextList(const ordered_json& config, std::string_view key, const QStringList& defaultValue)
{
    const ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_array()) {
        reportWrongKind(key, *value, "a list of texts");
        return defaultValue;
    }
    QStringList result;
    result.reserve(qsizetype(value->size()));
    for (const ordered_json& element : *value) {
        if (!element.is_string()) {
            reportWrongKind(key, element, "texts in the list");
            return defaultValue;
        }
        result.append(toQString(element));
    }
    return result;
}

ordered_json configGetMap(const ordered_json& config, std::string_view key, const ordered_json& defaultValue)
{
    const ordered_json* value = find(config, key);
    if (!value)
        return defaultValue;
    if (!value->is_object()) {
        reportWrongKind(key, *value, "a map");
        return defaultValue;
    }
    return *value;
}
