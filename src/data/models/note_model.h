#pragma once

#include "data/models/note_content.h"
#include "data/models/output.h"
#include "data/models/podcast_item.h"
#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

// A note of a notebook. `content` holds the packed body; the decoded forms (`data`, the
// item lists, `podcast`, `brainrot`, `mindmap`) are held with the record.
struct NoteModel {
    std::optional<qint64> key; // creation stamp in ms; the store key in preference to `id`
    std::optional<qint64> id; // negative for a note kept only on this device
    std::optional<qint64> uid;
    std::optional<qint64> nid;
    std::optional<qint64> stat; // NoteStat bits
    std::optional<qint64> share_stat;
    std::optional<bool> is_local;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<Output> data;
    QList<QuizModel> quiz_list;
    QList<FlashModel> flash_list;
    QList<TodoModel> todo_list;
    std::optional<PodcastModel> podcast;
    std::optional<BrainrotModel> brainrot;
    std::optional<MindmapModel> mindmap;
    // The podcast's script lines as read once; memory only (not in the JSON forms, not compared).
    PodcastScriptCache podcast_list;
    std::optional<QString> url;
    std::optional<QString> ws_status; // "loading", "creating", "error"; absent when finished
    std::optional<bool> ws;
    std::optional<QString> error_message;
    std::optional<QString> ws_output;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static NoteModel fromJson(const nlohmann::ordered_json& map);
    // Top-level nulls removed; the nested podcast, short-video and mind-map maps too.
    nlohmann::ordered_json toJson() const;

    bool operator==(const NoteModel&) const = default;
};
