#pragma once

#include <QList>
#include <QString>

#include <optional>

// One line of a podcast script: who speaks ("1" for the first speaker) and what, with the two
// voices of the podcast it came from.
struct PodcastItem {
    QString speakerId = QStringLiteral("1");
    QString text;
    std::optional<QString> speaker1Voice;
    std::optional<QString> speaker2Voice;

    // The first "speaker-N:" (any letter case) anywhere in the line names the speaker and the
    // trimmed rest is the text; a line without one is speaker "1" with no text.
    static PodcastItem fromString(
        const QString& line, const std::optional<QString>& speaker1Voice, const std::optional<QString>& speaker2Voice);
    // "speaker-" + id + ": " + text.
    QString toString() const;
    // The voice of the line's speaker: the first voice ("alloy" when absent) for speaker "1", the
    // second ("echo" when absent) for any other.
    QString voiceId() const;

    bool operator==(const PodcastItem&) const = default;
};

// The script lines decoded from a note's podcast payload. Held only in memory: never written
// to JSON, and two notes compare equal whatever their cached lines.
struct PodcastScriptCache {
    QList<PodcastItem> items;

    bool operator==(const PodcastScriptCache&) const { return true; }
};
