/*
 * Finds a required list in an answer or throws, returning a reference that is valid only while the
 * answer lives.
 */
#include "data/net/rest/rest_json.h"

namespace RestJson {

const Json& requiredList(const Json& answer, std::string_view key)
{
    const Json* list = answer.is_object() ? WJson::find(answer, key) : nullptr;
    if (!list)
        throw WJsonDecodeError(WJson::toQString(key), QStringLiteral("expected a list, got null"));
    WJson::requireList(*list);
    return *list;
}

} // namespace RestJson
