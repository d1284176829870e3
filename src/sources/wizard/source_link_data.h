#pragma once

#include <QString>

// What the video-link sheet submits: the link as entered and the video id taken from it.
struct YoutubeUrlData {
    QString url;
    QString id;
};

// What the web-page sheet submits once it has read the page.
struct WebsiteMeta {
    QString content;
    QString title;
    QString url;
};
