/*
 * Parses text into order-preserving JSON, reporting empty or invalid input as an empty optional.
 */
#include "kit/w_serialize_utils.h"

#include "kit/w_json.h"

std::optional<WSerializeUtils::Json> WSerializeUtils::tryParse(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    Json json;
    if (!WJson::tryParse(text, json))
        return std::nullopt;
    return json;
}
