#pragma once

#include "kit/w_json.h"
#include "kit/w_map_utils.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

// Readers of answer data shared by the REST clients.
namespace RestJson {

using Json = nlohmann::ordered_json;

// The list under `key`; a missing or non-list entry fails the call with a decoding error.
const Json& requiredList(const Json& answer, std::string_view key);

// Each element of the required list, read as a map, through `convert`.
template <class T>
QList<T> mapList(const Json& answer, std::string_view key, const std::function<T(const Json&)>& convert)
{
    QList<T> result;
    for (const Json& element : requiredList(answer, key))
        result.append(convert(WMapUtils::castToPayload(element)));
    return result;
}

} // namespace RestJson
