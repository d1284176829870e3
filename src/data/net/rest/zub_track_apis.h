#pragma once

#include "kit/w_logger.h"

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

// Product events (share, export, banners, campaign links ...). Never fails its caller.
class ZubTrackApis {
public:
    using Json = nlohmann::ordered_json;

    static ZubTrackApis& instance();

    // POST "/zub_track" {platform: "mac", device_code} with the caller's entries on top. With
    // avoidDuplicate an event with the same entries, in any order, goes out once per process,
    // even when that send failed.
    QCoro::Task<void> create(Json map, bool avoidDuplicate = false);
    // The same request without de-duplication, failing as `request` does: for a caller that tells
    // the user whether it went through.
    QCoro::Task<void> send(Json map);

    // "key|_value" of each entry sorted by key, joined with ",".
    static QString eventKey(const Json& map);

    void resetForTests() { m_sent.clear(); }

private:
    ZubTrackApis() = default;

    WLogger m_logger { QStringLiteral("ZubTrackApis") };
    QSet<QString> m_sent;
};
