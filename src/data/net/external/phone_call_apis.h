#pragma once

#include "data/models/call_model.h"
#include "kit/net/w_cancel_token.h"

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>

// The outgoing recorded calls of the phone-call service.
class PhoneCallApis {
public:
    using Json = nlohmann::ordered_json;

    static PhoneCallApis& instance();

    // POST "/zub_outgoing_call" {from, to}: the call started.
    QCoro::Task<CallModel> makeACall(Json map, WCancelTokenPtr cancelToken = {});
    // GET "/zub_outgoing_call/<remote id>" {type: "call"}; none when the answer is null.
    QCoro::Task<std::optional<CallModel>> getCall(QString remoteId);

    // The server's call id is the record's remote id; the local `id` stays the row's own.
    static CallModel callFromServer(const Json& data);

private:
    PhoneCallApis() = default;
};
