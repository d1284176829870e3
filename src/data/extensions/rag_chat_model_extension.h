#pragma once

#include "data/models/rag_chat_record_model.h"
#include "kit/models/w_stat.h"

namespace RagChatModelExtension {

// `stat` 0 loading, 1 error, 2 success, -1 unset; absent or any other value success.
WStat wStat(const RagChatRecordModel& record);

bool isLoading(const RagChatRecordModel& record);
bool isSuccess(const RagChatRecordModel& record);
bool isError(const RagChatRecordModel& record);
// Loading, no text yet: the output is absent or empty.
bool isWsLoading(const RagChatRecordModel& record);
// Loading with text: the output holds a non-blank character.
bool isWsCreating(const RagChatRecordModel& record);

} // namespace RagChatModelExtension
