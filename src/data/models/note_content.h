#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// Typed bodies of the non-text notes. None removes nulls in its own toJson.

// One multiple-choice question; `answer` indexes `options` from 0.
struct QuizModel {
    std::optional<qint64> original_index; // position in the note's full list, set for practice runs
    std::optional<QString> question;
    std::optional<qint64> answer;
    QStringList options;

    static QuizModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const QuizModel&) const = default;
};

// One flash card.
struct FlashModel {
    std::optional<qint64> original_index;
    std::optional<QString> question; // the front
    std::optional<QString> answer; // the back

    static FlashModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const FlashModel&) const = default;
};

// One to-do item; an absent `is_complete` counts as open.
struct TodoModel {
    std::optional<QString> title;
    std::optional<bool> is_complete;

    bool isDone() const { return is_complete.value_or(false); }

    static TodoModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const TodoModel&) const = default;
};

// The image of a mind-map or chart note.
struct MindmapModel {
    std::optional<QString> url; // storage object name
    std::optional<QString> data;

    static MindmapModel fromJson(const nlohmann::ordered_json& map);
    // The text must hold a JSON map. Throws WJsonDecodeError.
    static MindmapModel fromRawJson(const QString& text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const MindmapModel&) const = default;
};

// A podcast job and its result; the script is never absent.
struct PodcastModel {
    std::optional<QString> status; // "loading" while produced
    std::optional<QString> message;
    std::optional<QString> storage_key;
    std::optional<QString> audio_url;
    std::optional<QString> speaker_1_voice;
    std::optional<QString> speaker_2_voice;
    QStringList transcript_list; // one text per script line

    static PodcastModel fromJson(const nlohmann::ordered_json& map);
    static PodcastModel fromRawJson(const QString& text);
    nlohmann::ordered_json toJson() const;

    bool operator==(const PodcastModel&) const = default;
};

// A short-video job and its result.
struct BrainrotModel {
    std::optional<QString> voice_id;
    std::optional<QString> video_id;
    std::optional<QString> url;
    std::optional<QString> job_id;
    std::optional<QString> status; // "loading" while produced
    std::optional<QString> message;
    std::optional<QString> summary;

    static BrainrotModel fromJson(const nlohmann::ordered_json& map);
    static BrainrotModel fromRawJson(const QString& text);
    nlohmann::ordered_json toJson() const;
    QString toRawJson() const;

    bool operator==(const BrainrotModel&) const = default;
};
