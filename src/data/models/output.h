#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One reference from an answer to a passage of a source. A negative `source_id` -n
// cites the notebook's note n.
struct Citation {
    std::optional<qint64> source_id;
    std::optional<qint64> start;
    std::optional<qint64> end;
    std::optional<QString> quote;

    static Citation fromJson(const nlohmann::ordered_json& map);
    // All four keys, absent ones as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const Citation&) const = default;
};

// The result of one answer or one generated note.
struct Output {
    std::optional<qint64> template_id;
    std::optional<QString> template_type;
    std::optional<QString> note;
    std::optional<QString> stat; // "loading" while it is produced
    std::optional<QString> answer;
    std::optional<QString> language;
    QStringList clip;
    QList<Citation> citations;

    static Output fromJson(const nlohmann::ordered_json& map);
    // Nulls removed; "clip" and "citations" always written.
    nlohmann::ordered_json toJson() const;

    bool operator==(const Output&) const = default;
};
