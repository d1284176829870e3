/*
 * Computes the plain values of an assistant request from an option id, a list of records and a
 * clock reading the caller passes in as nowMs. An option id goes through optionOf before windowOf
 * compares it, so an unknown id behaves as "all" and gets a window without bounds. history picks
 * and caps the records first, then drops the incomplete ones while it walks the rest backwards.
 */
#include "chat/rag/rag_request.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/rag_chat_model_extension.h"
#include "kit/w_day_utils.h"

#include <QDateTime>
#include <QTimeZone>

namespace RagRequest {

const QList<TimeOption>& timeOptions()
{
    static const QList<TimeOption> options = {
        { kAll, Msg::sheetRagOptionsAllTime },
        { kLast30Days, Msg::sheetRagOptionsLast30Days },
        { kLastWeek, Msg::sheetRagOptionsLastWeek },
        { kYesterday, Msg::sheetRagOptionsYesterday },
    };
    return options;
}

const TimeOption& optionOf(const QString& id)
{
    for (const TimeOption& option : timeOptions()) {
        if (option.id == id)
            return option;
    }
    return timeOptions().first();
}

Window windowOf(const QString& id, qint64 nowMs)
{
    const QString& option = optionOf(id).id;
    if (option == kLast30Days)
        return { nowMs - 2592000LL * 1000, 0 };
    if (option == kLastWeek)
        return { nowMs - 604800LL * 1000, 0 };
    if (option == kYesterday) {
        // Unlike the two rolling windows, this one has both bounds and follows the local calendar:
        // at 15:00 on the 10th it ends at 00:00 on the 10th and starts 86400 seconds before that.
        const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
        const qint64 midnight = QDateTime(today, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        return { midnight - 86400LL * 1000, midnight };
    }
    return {};
}

qint64 timezoneOffsetHours(qint64 nowMs)
{
    // Integer division cuts toward zero: +5:30 gives 5, -3:30 gives -3.
    return qint64(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).offsetFromUtc()) / 3600;
}

QString timezoneName()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QString nowText(qint64 nowMs)
{
    return WDayUtils::yMdHm(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime));
}

Json history(const QList<std::shared_ptr<RagChatRecordModel>>& records, qint64 maxHistory)
{
    QList<std::shared_ptr<RagChatRecordModel>> answered;
    for (const auto& record : records) {
        // The cap counts successful records before the check for empty text. With a cap of 3 and
        // one empty output among the first three, two entries come back and no fourth record fills
        // the gap.
        if (qint64(answered.size()) >= maxHistory)
            break;
        if (record && RagChatModelExtension::isSuccess(*record))
            answered.append(record);
    }
    Json entries = Json::array();
    for (auto it = answered.crbegin(); it != answered.crend(); ++it) {
        const RagChatRecordModel& record = **it;
        const QString input = record.input.value_or(QString());
        const QString output = record.output.value_or(QString());
        if (input.isEmpty() || output.isEmpty())
            continue;
        entries.push_back(
            { { "type", record.type.value_or(0) }, { "input", input.toStdString() }, { "response", output.toStdString() } });
    }
    return entries;
}

} // namespace RagRequest
