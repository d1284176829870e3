/*
 * Maps the stored number of a chat record to a state and answers the loading, success and error
 * questions from it. The two streaming tests split the loading state by the output text. They are
 * not exact opposites: while loading, an output of only spaces or line breaks is neither waiting
 * nor creating.
 */
#include "data/extensions/rag_chat_model_extension.h"

namespace RagChatModelExtension {

WStat wStat(const RagChatRecordModel& record)
{
    // An absent value takes the success number and so reaches the default branch, as unknown
    // numbers do.
    switch (record.stat.value_or(toInt(WStat::success))) {
    case 0:
        return WStat::loading;
    case 1:
        return WStat::error;
    case -1:
        return WStat::unset;
    default:
        return WStat::success;
    }
}

bool isLoading(const RagChatRecordModel& record)
{
    return wStat(record) == WStat::loading;
}

bool isSuccess(const RagChatRecordModel& record)
{
    return wStat(record) == WStat::success;
}

bool isError(const RagChatRecordModel& record)
{
    return wStat(record) == WStat::error;
}

bool isWsLoading(const RagChatRecordModel& record)
{
    return isLoading(record) && record.output.value_or(QString()).isEmpty();
}

bool isWsCreating(const RagChatRecordModel& record)
{
    return isLoading(record) && !record.output.value_or(QString()).trimmed().isEmpty();
}

} // namespace RagChatModelExtension
