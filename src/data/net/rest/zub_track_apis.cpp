/*
 * Posts product events and can hold back repeats. create derives a key from the entries, remembers
 * it in m_sent, then passes the map to send and logs what send throws instead of passing it on;
 * send builds the body and lets failures through. The set of keys lives in the one instance, so
 * its callers share it.
 */
#include "data/net/rest/zub_track_apis.h"

#include "kit/net/w_request.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"

#include <QStringList>

#include <algorithm>

ZubTrackApis& ZubTrackApis::instance()
{
    static ZubTrackApis value;
    return value;
}

QString ZubTrackApis::eventKey(const Json& map)
{
    QList<std::pair<QString, QString>> entries;
    if (map.is_object()) {
        for (const auto& item : map.items())
            entries.append({ WJson::toQString(item.key()), WJson::textForm(item.value()) });
    }
    // Sorting makes the order of entries irrelevant: {b: 2, a: 1} and {a: 1, b: 2} both give
    // "a|_1,b|_2".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList parts;
    for (const auto& [key, value] : entries)
        parts.append(key + QStringLiteral("|_") + value);
    return parts.join(QLatin1Char(','));
}

QCoro::Task<void> ZubTrackApis::create(Json map, bool avoidDuplicate)
{
    if (avoidDuplicate) {
        // Marked before sending, so back-to-back calls in one turn send once.
        const QString key = eventKey(map);
        if (m_sent.contains(key))
            co_return;
        m_sent.insert(key);
    }
    try {
        QCoro::Task<void> sending = send(std::move(map));
        co_await sending;
    } catch (...) {
        m_logger.warning(QStringLiteral("create error: ") + WException::from(std::current_exception()).toString());
    }
}

QCoro::Task<void> ZubTrackApis::send(Json map)
{
    Json body = Json::object();
    body["platform"] = "mac";
    const auto& device = WDeviceUtils::deviceData();
    body["device_code"] = device ? WJson::fromText(device->deviceCode) : Json(nullptr);
    if (map.is_object()) {
        // Copied last, so a caller's "platform" or "device_code" replaces the value set above.
        for (const auto& item : map.items())
            body[item.key()] = item.value();
    }
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(body);
    co_await request(QStringLiteral("/zub_track"), std::move(args));
}
