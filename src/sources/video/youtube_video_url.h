#pragma once

#include <QString>

#include <optional>

// The video id of a link to the video site: watch pages (query "v"), short links, and the
// "/shorts/", "/embed/" and "/live/" paths. Links on the configured site and short-link hosts
// count too, so a deployment or a test can point the app elsewhere.
class YoutubeVideoUrl {
public:
    // None when the link is not a video link or its id is not an 11-character video id.
    static std::optional<QString> parseVideoId(const QString& url);
    // The stricter reading of a link the user entered: no blank anywhere, an explicit http or
    // https scheme, and only the site's main, "www" and mobile hosts or its short-link host.
    static std::optional<QString> parseLinkVideoId(const QString& link);
};
