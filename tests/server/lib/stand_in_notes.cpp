// The notes and user templates of the stand-in: plain resources, except that notes are listed
// per notebook ("nid" required) and lists come newest first.
#include "stand_in_rest.h"

#include <algorithm>

namespace testserver {

namespace {

bool notesRouteIs(const QString& a, const char* b)
{
    return a == QLatin1String(b);
}

// Newest first: by update time, then by id.
void notesRouteSortNewest(Json& list, const char* timeKey)
{
    std::stable_sort(list.begin(), list.end(), [timeKey](const Json& a, const Json& b) {
        const QString ta = textOf(a.value(timeKey, Json()));
        const QString tb = textOf(b.value(timeKey, Json()));
        if (ta != tb)
            return ta > tb;
        return integerOf(a.value("id", Json())).value_or(0) > integerOf(b.value("id", Json())).value_or(0);
    });
}

} // namespace

std::optional<Reply> StandInRest::noteRoute(Call& call)
{
    const QString& m = call.method;
    const QString& r = call.resource;
    const bool notes = notesRouteIs(r, "zub_notes");
    if (!notes && !notesRouteIs(r, "zub_templates"))
        return std::nullopt;
    if (!call.id.isNull())
        return generic(call);
    if (!notesRouteIs(m, "GET"))
        return generic(call);
    if (notes && !integerOf(call.params.value("nid", Json())))
        return Reply::apiError(1, QStringLiteral("nid is required"));
    Json list = Json::array();
    for (const Json& record : m_store.list(r)) {
        if (!visible(call, record))
            continue;
        if (notes && integerOf(record.value("nid", Json())) != integerOf(call.params.value("nid", Json())))
            continue;
        list.push_back(record);
    }
    notesRouteSortNewest(list, notes ? "updated_time" : "created_time");
    return Reply::ok({ { "list", list } });
}

} // namespace testserver
