// The user's settings record ("/zub_settings": hashtags and their switch): one record per user.
// Creating it again updates the one the user has; its "data" must be a map. Reads by id 0 and
// updates by id are the plain resource's.
#include "stand_in_rest.h"

namespace testserver {

std::optional<Reply> StandInRest::settingsRoute(Call& call)
{
    if (call.resource != QLatin1String("zub_settings"))
        return std::nullopt;
    const bool write = call.method == QLatin1String("POST") || call.method == QLatin1String("PUT");
    if (write && !call.params.value("data", Json()).is_object())
        return Reply::apiError(1, QStringLiteral("data must be a map"));
    if (call.method != QLatin1String("POST") || !call.id.isNull())
        return generic(call);
    for (const Json& record : m_store.list(call.resource)) {
        if (!visible(call, record))
            continue;
        if (const std::optional<qint64> id = integerOf(record.value("id", Json())))
            return Reply::ok(m_store.upsert(call.resource, *id, Json { { "data", call.params["data"] } }));
    }
    return Reply::ok(createRecord(call, call.resource, forStorage(call)));
}

} // namespace testserver
