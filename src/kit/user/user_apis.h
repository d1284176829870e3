#pragma once

#include "kit/net/w_cancel_token.h"
#include "kit/user/w_user.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

// The account calls. All fail as `request` does; an answer of the wrong shape fails with a
// decoding error.
class UserApis {
public:
    using Json = nlohmann::ordered_json;

    // POST "/user" with {"login_id", "device_code", "platform": "mac"} merged with `payload`
    // (the payload wins). The login id is the stored one, else "zub." + the device code in lower
    // case; without either there is no login id that is this device's own, and the call fails.
    static QCoro::Task<WUser> create(Json payload = Json::object(), WCancelTokenPtr cancelToken = {});
    // PUT "/user/" + the stored login id with a copy of `fields` and "version" = "2".
    static QCoro::Task<void> update(Json fields);
    // DELETE "/user/" + the stored login id.
    static QCoro::Task<void> remove();
    // POST "/migration" with {"device_code", "platform": "mac"} merged with `payload`.
    static QCoro::Task<MigrationResult> migration(Json payload, WCancelTokenPtr cancelToken = {});
    // GET "/migration" with its own app, login_id and device_code; true when "existed" is true.
    static QCoro::Task<bool> checkAnotherAccountExists();

    // The stored "login_id", "" when absent or preferences are not loaded.
    static QString storedLoginId();
    // The path "/user/" + the login id as one percent-encoded segment.
    static QString userPath(const QString& loginId);
};
