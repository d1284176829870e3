/*
 * Splits a podcast script line into speaker and text, joins them again, and picks the speaker's
 * voice.
 */
#include "data/models/podcast_item.h"

#include <QRegularExpression>

PodcastItem PodcastItem::fromString(
    const QString& line, const std::optional<QString>& speaker1Voice, const std::optional<QString>& speaker2Voice)
{
    static const QRegularExpression speakerRe(
        QStringLiteral("speaker-(\\d+):"), QRegularExpression::CaseInsensitiveOption);
    PodcastItem item;
    item.speaker1Voice = speaker1Voice;
    item.speaker2Voice = speaker2Voice;
    const QRegularExpressionMatch match = speakerRe.match(line);
    if (match.hasMatch()) {
        item.speakerId = match.captured(1);
        // Text before the marker is dropped: "Intro Speaker-2: Hi " gives speaker "2" and "Hi",
        // which toString writes as "speaker-2: Hi".
        item.text = line.mid(match.capturedEnd()).trimmed();
    }
    return item;
}

QString PodcastItem::toString() const
{
    return QStringLiteral("speaker-") + speakerId + QStringLiteral(": ") + text;
}

QString PodcastItem::voiceId() const
{
    // The id is compared as text, so "01" gets the second voice.
    if (speakerId == QLatin1String("1"))
        return speaker1Voice.value_or(QStringLiteral("alloy"));
    return speaker2Voice.value_or(QStringLiteral("echo"));
}
