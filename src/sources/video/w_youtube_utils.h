#pragma once

#include <QRegularExpression>
#include <QString>

#include <qcorotask.h>

#include <optional>

// Links into a video at given seconds: time links of a text ("[(01:15)](00:00)") are pointed at
// the video, and a video URL gets its time parameter.
class WYoutubeUtils {
public:
    static const WYoutubeUtils& instance();

    // Every time link ("[(" + time + ")](" + time + ")", MM:SS or HH:MM:SS with two-digit parts)
    // becomes a link to `videoUrl` at the label's time; the link's own target is dropped.
    QString normalize(const QString& text, const QString& videoUrl) const;

    // The URL with "start" (an embed URL) or "t" set to the seconds: an existing parameter of
    // that name keeps its place, a new one goes last.
    static QString addTimestampToUrl(const QString& videoUrl, qint64 seconds);

    // Opens the link outside the app (a non-browser application first), with "t" set to the
    // seconds when given and the link parses; the others keep their values. Never fails.
    QCoro::Task<void> open(QString url, std::optional<qint64> t = std::nullopt) const;

private:
    WYoutubeUtils();
    // The link with one value of `name`: an existing one keeps its place, a new one goes last.
    static QString withQueryValue(const QString& videoUrl, const QString& name, const QString& value);

    QRegularExpression m_timeLink;
};
