#pragma once

#include "sources/video/you_tube_transcription.h"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QRegularExpression;

// Captions read from the video site itself: the watch page's list of caption tracks, one track
// chosen by language, its caption XML turned into segments. Requests go one after another.
class YouTubeUtilsExtension {
public:
    // Whether to read a track: its language code, its position and every track's code in order.
    using Accept = std::function<bool(const QString& code, qsizetype index, const QStringList& codes)>;

    // The track in the first preferred language that has one; else the only track, or the last
    // one when none is preferred. Fails with "utils.youtube.transcripts_are_disabled" when no
    // accepted track has any caption text.
    static QCoro::Task<YouTubeTranscription> getTranscript(QString videoUrl, QStringList preferred);

    // The accepted tracks that have caption text, one per language in the order first read; a
    // manual track is never replaced by an automatic one of the same language.
    static QCoro::Task<QList<YouTubeTranscription>> getTranscripts(QString videoUrl, Accept accept);

    // The caption XML's text elements as segments; a start that is not a number fails the read.
    static QList<AudioTranscript> segmentsFromXml(const QString& xml);

    // Group 1 of the first match; none without a match or without a group.
    static std::optional<QString> match(const QString& text, const QRegularExpression& pattern);

private:
    // {"player": decoded player data, "data": decoded page data} of the video's watch page.
    static QCoro::Task<nlohmann::ordered_json> fetchMetadata(QString videoUrl);
    static QCoro::Task<QString> fetchVideo(QString videoId);
    static QCoro::Task<QString> fetchHtml(QString videoId);
    static QCoro::Task<QString> fetchXmlTranscript(QString captionUrl);
    static QCoro::Task<QByteArray> fetch(QString url);
};
