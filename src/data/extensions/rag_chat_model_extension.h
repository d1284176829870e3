#pragma once

#include "data/models/rag_chat_record_model.h"
#include "kit/models/w_stat.h"

namespace RagChatModelExtension {

// `stat` 0 loading, 1 error, 2 success, -1 unset; absent or any other value success.
WStat wStat(const RagChatRecordModel& record);

} // namespace RagChatModelExtension
