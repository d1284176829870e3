#pragma once

#include <QString>

#include <optional>

// What the video-link sheet submits: the link as entered and the video id taken from it.
struct YoutubeUrlData {
    QString url;
    QString id;

    QString toString() const
    {
        return QStringLiteral("YoutubeUrlData(url: ") + url + QStringLiteral(", id: ") + id + QLatin1Char(')');
    }
};

// What the web-page sheet submits once it has read the page.
struct WebsiteMeta {
    QString content;
    QString title;
    QString url;

    // The same page with another text; none keeps the text.
    WebsiteMeta copyWith(std::optional<QString> newContent) const
    {
        return { newContent.value_or(content), title, url };
    }
};
