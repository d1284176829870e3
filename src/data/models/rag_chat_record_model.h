#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// One exchange of the chat across notebooks; one row of "w_rag_chat_record" (the JSON
// keys are the column names).
struct RagChatRecordModel {
    std::optional<qint64> id;
    std::optional<qint64> uid; // -1 when nobody is signed in
    std::optional<qint64> stat; // 0 streaming, 1 failed, 2 done, -1 unset; anything else is done
    std::optional<QString> input;
    std::optional<qint64> workspace_id;
    std::optional<QString> output; // the answer, or the JSON text of the tool calls
    std::optional<QString> message;
    std::optional<QString> recipe_id;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;
    // 0 a question, 2 a follow-up with tool results; 1 and 3 mark answers that are tool calls.
    std::optional<qint64> type;

    static RagChatRecordModel fromJson(const nlohmann::ordered_json& map);
    // `type` comes last, after the times.
    nlohmann::ordered_json toJson() const;

    bool operator==(const RagChatRecordModel&) const = default;
};

// One workspace of the chat across notebooks; one row of "w_rag_workspace".
struct RagWorkspaceModel {
    std::optional<qint64> id;
    std::optional<qint64> uid;
    std::optional<QString> name;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static RagWorkspaceModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const RagWorkspaceModel&) const = default;
};
