#include "data/extensions/rag_chat_model_extension.h"

namespace RagChatModelExtension {

WStat wStat(const RagChatRecordModel& record)
{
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

} // namespace RagChatModelExtension
