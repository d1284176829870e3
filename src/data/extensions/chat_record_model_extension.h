#pragma once

#include "data/models/chat_record_model.h"

#include <QList>
#include <QString>

// The state of a notebook-chat record as the chat views read it.
namespace ChatRecordModelExtension {

// "error" when "error_message" is set and not empty (blanks count); else "loading" without an
// output; else "success".
QString stat(const ChatRecordModel& record);
bool isSuccess(const ChatRecordModel& record);
bool isError(const ChatRecordModel& record);
// "ws_status" "loading": a streamed answer that has not delivered text yet.
bool isWsLoading(const ChatRecordModel& record);
// "ws_status" "creating": a streamed answer that is delivering text.
bool isWsCreating(const ChatRecordModel& record);
// The output's citations; empty without an output.
QList<Citation> citations(const ChatRecordModel& record);

} // namespace ChatRecordModelExtension
