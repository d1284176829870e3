/*
 * Derives a chat record's state afresh on each call from its error text, output and ws_status; the
 * success and error tests compare against the words stat returns, so both must change together.
 */
#include "data/extensions/chat_record_model_extension.h"

namespace ChatRecordModelExtension {

QString stat(const ChatRecordModel& record)
{
    // The error is tested first, so a record holding both an output and an error text reads as an
    // error.
    if (record.error_message && !record.error_message->isEmpty())
        return QStringLiteral("error");
    if (!record.output)
        return QStringLiteral("loading");
    return QStringLiteral("success");
}

bool isSuccess(const ChatRecordModel& record)
{
    return stat(record) == QLatin1String("success");
}

bool isError(const ChatRecordModel& record)
{
    return stat(record) == QLatin1String("error");
}

bool isWsLoading(const ChatRecordModel& record)
{
    return record.ws_status == QStringLiteral("loading");
}

bool isWsCreating(const ChatRecordModel& record)
{
    return record.ws_status == QStringLiteral("creating");
}

QList<Citation> citations(const ChatRecordModel& record)
{
    return record.output ? record.output->citations : QList<Citation>();
}

} // namespace ChatRecordModelExtension
