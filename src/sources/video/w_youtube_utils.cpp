/*
 * Rewrites links so that they lead to a given second of a video, and opens them outside the app.
 * normalize finds the time links of a text and sends each label's time through addTimestampToUrl;
 * that method and open both leave the change of the query to withQueryValue. The one shared
 * instance holds just the compiled pattern.
 */
#include "sources/video/w_youtube_utils.h"

#include "kit/ui/w_launch_utils.h"

#include "kit/w_day_utils.h"

#include <QUrl>
#include <QUrlQuery>

const WYoutubeUtils& WYoutubeUtils::instance()
{
    static const WYoutubeUtils utils;
    return utils;
}

// Group 1 is the label's time, the one normalize uses; group 3 is the time in the link's target.
WYoutubeUtils::WYoutubeUtils()
    : m_timeLink(QStringLiteral(R"(\[\((\d{2}:\d{2}(:\d{2})?)\)\]\((\d{2}:\d{2}(:\d{2})?)\))"))
{ }

QString WYoutubeUtils::normalize(const QString& text, const QString& videoUrl) const
{
    QString out;
    // End of the last match in the source text. What lies between matches is copied unchanged: in
    // "a [(01:15)](00:00) b" the "a " goes out first, then the new link for second 75, then " b".
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = m_timeLink.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString time = match.captured(1);
        out += QStringView(text).mid(copied, match.capturedStart(0) - copied);
        out += QStringLiteral("[(") + time + QStringLiteral(")](")
            + addTimestampToUrl(videoUrl, WDayUtils::convertTimelineToSecond(time)) + QLatin1Char(')');
        copied = match.capturedEnd(0);
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString WYoutubeUtils::addTimestampToUrl(const QString& videoUrl, qint64 seconds)
{
    const QString name = videoUrl.contains(QLatin1String("embed")) ? QStringLiteral("start") : QStringLiteral("t");
    return withQueryValue(videoUrl, name, QString::number(seconds));
}

QCoro::Task<void> WYoutubeUtils::open(QString url, std::optional<qint64> t) const
{
    if (t && QUrl(url, QUrl::StrictMode).isValid())
        url = withQueryValue(url, QStringLiteral("t"), QString::number(*t));
    QCoro::Task<bool> launching = WLaunchUtils::tryLaunchExternalApplication(url);
    co_await std::move(launching);
}

QString WYoutubeUtils::withQueryValue(const QString& videoUrl, const QString& name, const QString& value)
{
    QUrl url(videoUrl);
    QUrlQuery query(url);
    // Encoded form is read and written back, so the values of other parameters aren't decoded and
    // encoded anew.
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    bool replaced = false;
    for (qsizetype i = 0; i < items.size();) {
        if (items[i].first != name) {
            ++i;
        } else if (!replaced) {
            items[i].second = value;
            replaced = true;
            ++i;
        } else {
            // The index stays put because the next item moves into this place. Setting t to 75
            // turns "t=5&v=x&t=9" into "t=75&v=x".
            items.removeAt(i); // one value per name, as a parameter map holds it
        }
    }
    if (!replaced)
        items.append({ name, value });
    QUrlQuery updated;
    updated.setQueryItems(items);
    url.setQuery(updated);
    return url.toString(QUrl::FullyEncoded);
}
