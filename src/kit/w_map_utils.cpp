#include "kit/w_map_utils.h"

#include "kit/w_string_utils.h"

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

std::string mapKeyOf(const QString& key)
{
    return key.toStdString();
}

// The ordinary rendering of a scalar: null, true/false, decimal numbers, texts unchanged.
QString textForm(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace

Json WMapUtils::clearNull(const Json& map)
{
    Json result = Json::object();
    if (!map.is_object())
        return result;
    for (const auto& item : map.items()) {
        if (!item.value().is_null())
            result[item.key()] = item.value();
    }
    return result;
}

Json WMapUtils::castToPayload(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

Json WMapUtils::pick(const Json& map, const QStringList& keys)
{
    Json result = Json::object();
    if (!map.is_object())
        return result;
    for (const QString& key : keys) {
        const auto it = map.find(mapKeyOf(key));
        if (it != map.end() && !result.contains(mapKeyOf(key)))
            result[mapKeyOf(key)] = *it;
    }
    return result;
}

Json WMapUtils::omit(const Json& map, const QStringList& keys)
{
    Json result = Json::object();
    if (!map.is_object())
        return result;
    for (const auto& item : map.items()) {
        if (!keys.contains(QString::fromStdString(item.key())))
            result[item.key()] = item.value();
    }
    return result;
}

Json WMapUtils::merge(const std::vector<Json>& maps)
{
    Json result = Json::object();
    for (const Json& map : maps) {
        if (!map.is_object())
            continue;
        for (const auto& item : map.items())
            result[item.key()] = item.value();
    }
    return result;
}

std::vector<WMapEntry<QString, Json>> WMapUtils::toEntries(const Json& map)
{
    std::vector<WMapEntry<QString, Json>> entries;
    if (!map.is_object())
        return entries;
    for (const auto& item : map.items())
        entries.push_back({ QString::fromStdString(item.key()), item.value() });
    return entries;
}

bool WMapUtils::isEqual(const Json& a, const Json& b)
{
    if (!a.is_object() || !b.is_object() || a.size() != b.size())
        return false;
    static const Json null;
    for (const auto& item : a.items()) {
        const auto it = b.find(item.key());
        if (item.value() != (it == b.end() ? null : *it))
            return false;
    }
    return true;
}

QString WMapUtils::getHashKey(const Json& map)
{
    QStringList entries;
    if (map.is_object()) {
        for (const auto& item : map.items()) {
            const Json& value = item.value();
            QString valueText;
            if (value.is_object()) {
                valueText = getHashKey(value);
            } else if (value.is_array()) {
                QStringList elements;
                for (const Json& element : value)
                    elements.append(textForm(element));
                valueText = elements.join(QLatin1Char(','));
            } else {
                valueText = textForm(value);
            }
            entries.append(QString::fromStdString(item.key()) + QLatin1Char(':') + valueText);
        }
    }
    // QString orders by UTF-16 code units.
    std::sort(entries.begin(), entries.end());
    return WStringUtils::hash(entries.join(QLatin1Char(',')));
}

Json WMapExtension::merge(const Json& map, const Json& other)
{
    return WMapUtils::merge({ map, other });
}

QString WCommonMapExtension::toJsonString(const nlohmann::ordered_json& map)
{
    try {
        return QString::fromStdString(map.dump());
    } catch (...) {
        return QString();
    }
}
