#pragma once

#include "data/models/call_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>
#include <utility>

// The phone-call service: the user's verified number and the outgoing recorded calls.
class PhoneCallApis {
public:
    using Json = nlohmann::ordered_json;

    static PhoneCallApis& instance();

    // POST "/zub_call_verification" {phone, type: "send_code"}: the server texts a code.
    QCoro::Task<void> sendVerificationCode(QString phone, WCancelTokenPtr cancelToken = {});
    // POST "/zub_call_verification" {phone, type: "check_code", code}: the verified number.
    QCoro::Task<PhoneCallModel> checkVerificationCode(QString phone, QString code, WCancelTokenPtr cancelToken = {});
    // PUT "/zub_call_verification/<map's id>" with the map as body.
    QCoro::Task<void> updatePhoneCall(Json map, WCancelTokenPtr cancelToken = {});
    // DELETE "/zub_call_verification" with the map as body.
    QCoro::Task<void> unbind(Json map, WCancelTokenPtr cancelToken = {});

    // POST "/zub_outgoing_call" {from, to}: the call started.
    QCoro::Task<CallModel> makeACall(Json map, WCancelTokenPtr cancelToken = {});
    // GET "/zub_outgoing_call/<remote id>" {type: "call"}; none when the answer is null.
    QCoro::Task<std::optional<CallModel>> getCall(QString remoteId);
    // GET "/zub_outgoing_call/<remote id>" {type: "notebook"}: the call's notebook and source, none
    // until the server has both.
    QCoro::Task<std::optional<std::pair<NotebookModel, SourceModel>>> getCallDetail(QString remoteId);

    // The server's call id is the record's remote id; the local `id` stays the row's own.
    static CallModel callFromServer(const Json& data);

private:
    PhoneCallApis() = default;
    QCoro::Task<Json> verify(Json body, WCancelTokenPtr cancelToken);
};
