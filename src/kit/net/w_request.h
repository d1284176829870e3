#pragma once

#include "kit/net/w_request_args.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <exception>

class WHttpFailure;

// The one way to call the product's server. `path` is relative to AppConfig::apiBaseUrl()
// ("/config") or an absolute URL starting with "http". Calls to the server carry the common
// fields (app, _v, _l, _a, login_id): in the query of a GET, in a copy of a map body otherwise;
// absolute URLs and bodies that are not maps get none. The answer's envelope {status, msg, data}
// is unwrapped: the result is its "data" (possibly null). Every failure is thrown as WException.
QCoro::Task<nlohmann::ordered_json> request(QString path, WRequestArgs args = {});

// As `request`, yielding the answer's body as it came, without the envelope step.
QCoro::Task<QByteArray> requestRaw(QString path, WRequestArgs args = {});

class WRequestFailures {
public:
    // The message a transport failure is shown with: time-out, cancelled, connection, network,
    // system (the product server's host closed or refused) or temporary-error text.
    // `apiHost` is the product server's host (AppConfig::apiHost()).
    static QString messageOf(const WHttpFailure& failure, const QString& apiHost);
};

namespace WRequestDetail {

// Adds the common fields to a copy of `map` (an object) in the order app, _v, _l, _a, login_id.
nlohmann::ordered_json withCommonFields(nlohmann::ordered_json map, const QString& loginId, bool isApk);
// The interface language tag, such as "en-US".
QString languageTag();

} // namespace WRequestDetail
