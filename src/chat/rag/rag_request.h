#pragma once

#include "data/models/rag_chat_record_model.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <memory>

// The pure parts of an assistant request: the time-range options and their windows, the local
// time and zone fields, and the history rule.
namespace RagRequest {

using Json = nlohmann::ordered_json;

struct TimeOption {
    QString id;
    QLatin1StringView label; // message key
};

inline const QString kAll = QStringLiteral("all");
inline const QString kLast30Days = QStringLiteral("last_30_days");
inline const QString kLastWeek = QStringLiteral("last_week");
inline const QString kYesterday = QStringLiteral("yesterday");

// In the order the input field offers them.
const QList<TimeOption>& timeOptions();
// The option whose id is `id`; the first ("all") when none is.
const TimeOption& optionOf(const QString& id);

struct Window {
    qint64 createdAt = 0;
    qint64 endAt = 0;
    bool operator==(const Window&) const = default;
};
// The window of option `id` at `nowMs`, in ms since the epoch; 0 means no bound.
Window windowOf(const QString& id, qint64 nowMs);

// The local offset from UTC at `nowMs` in whole hours, cut toward zero.
qint64 timezoneOffsetHours(qint64 nowMs);
// The platform's name of the local time zone.
QString timezoneName();
// The local date and time as the request's "now".
QString nowText(qint64 nowMs);

// "history": of the records (newest first), the answered ones, cut to `maxHistory`, then those
// with input and output; oldest first, each {"type", "input", "response"}.
Json history(const QList<std::shared_ptr<RagChatRecordModel>>& records, qint64 maxHistory);

} // namespace RagRequest
