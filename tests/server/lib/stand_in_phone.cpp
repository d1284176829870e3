// The phone-call service: "/zub_call_verification" sends and checks SMS codes (the test sets the
// code of each number), updates the verified number and unbinds it; "/zub_outgoing_call" starts a
// call from the verified number to the callee and answers its state, and once the test has
// finished the call, its notebook and source.
#include "stand_in_rest.h"

namespace testserver {

namespace {

const char* const kVerifications = "zub_call_verification";
const char* const kCalls = "zub_outgoing_call";

// What the client is told of a call: its id as a text, the service number to dial and the
// state, not the numbers.
Json phoneCallAnswer(const Json& record)
{
    Json answer = Json::object();
    answer["id"] = toStd(textOf(record.value("id", Json())));
    for (const char* key : { "uid", "v_num", "status", "duration", "created_time", "updated_time" }) {
        if (record.contains(key) && !record[key].is_null())
            answer[key] = record[key];
    }
    return answer;
}

} // namespace

std::optional<Reply> StandInRest::phoneRoute(Call& call)
{
    if (call.resource == QLatin1String(kVerifications))
        return phoneVerification(call);
    if (call.resource == QLatin1String(kCalls))
        return outgoingCall(call);
    return std::nullopt;
}

Reply StandInRest::phoneVerification(Call& call)
{
    const QString resource = QLatin1String(kVerifications);
    const QString phone = textOf(call.params.value("phone", Json("")));
    if (call.method == QLatin1String("PUT") && !call.id.isNull())
        return generic(call);
    if (call.method == QLatin1String("DELETE") && call.id.isNull()) {
        std::vector<qint64> doomed;
        for (const Json& record : m_store.list(resource)) {
            if (visible(call, record) && textOf(record.value("phone", Json(""))) == phone)
                doomed.push_back(integerOf(record["id"]).value_or(0));
        }
        for (qint64 id : doomed)
            m_store.remove(resource, id);
        return Reply::ok();
    }
    if (call.method != QLatin1String("POST") || !call.id.isNull())
        return Reply::apiError(405, QStringLiteral("method not allowed"));
    const QString type = textOf(call.params.value("type", Json("")));
    if (phone.isEmpty())
        return Reply::apiError(1, QStringLiteral("phone is required"));
    if (type == QLatin1String("send_code"))
        return Reply::ok();
    if (type != QLatin1String("check_code"))
        return Reply::apiError(1, QStringLiteral("unknown type"));
    const auto code = m_store.phoneCodes.find(phone);
    if (code == m_store.phoneCodes.end() || code->second != textOf(call.params.value("code", Json(""))))
        return Reply::apiError(1, QStringLiteral("Invalid verification code"));
    for (const Json& record : m_store.list(resource)) {
        if (visible(call, record) && textOf(record.value("phone", Json(""))) == phone)
            return Reply::ok(record);
    }
    return Reply::ok(createRecord(call, resource, Json { { "phone", toStd(phone) }, { "flag", 1 } }));
}

Reply StandInRest::outgoingCall(Call& call)
{
    const QString resource = QLatin1String(kCalls);
    if (call.method == QLatin1String("POST") && call.id.isNull()) {
        Json record = { { "from", call.params.value("from", Json("")) }, { "to", call.params.value("to", Json("")) },
            { "status", 0 } };
        record = createRecord(call, resource, std::move(record));
        const qint64 id = integerOf(record["id"]).value_or(0);
        record = m_store.upsert(resource, id, Json { { "v_num", "+1415555" + std::to_string(1000 + id % 9000) } });
        return Reply::ok(phoneCallAnswer(record));
    }
    if (call.method != QLatin1String("GET"))
        return Reply::apiError(405, QStringLiteral("method not allowed"));
    const std::optional<qint64> id = call.id.isNull() ? std::nullopt : integerOf(Json(toStd(call.id)));
    const Json* record = id ? m_store.find(resource, *id) : nullptr;
    if (!record || !visible(call, *record))
        return Reply::ok();
    if (textOf(call.params.value("type", Json("call"))) != QLatin1String("notebook"))
        return Reply::ok(phoneCallAnswer(*record));
    // Empty until the call is finished; then the notebook and the source as they are stored.
    Json detail = Json::object();
    const std::optional<qint64> notebookId = integerOf(record->value("notebook_id", Json()));
    const std::optional<qint64> sourceId = integerOf(record->value("source_id", Json()));
    if (const Json* notebook = notebookId ? m_store.find(QStringLiteral("zub_notebook"), *notebookId) : nullptr)
        detail["notebook"] = *notebook;
    if (const Json* source = sourceId ? m_store.find(QStringLiteral("zub_source"), *sourceId) : nullptr)
        detail["source"] = *source;
    return Reply::ok(detail);
}

} // namespace testserver
