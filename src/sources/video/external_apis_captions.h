#pragma once

#include "data/models/audio_transcript.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

// The captions read of the outside-services facade. It sits beside the caption reader it falls
// back on, above the facade's own library, which cannot reach it.
class ExternalApisCaptions {
public:
    // A video's captions as transcript segments: from the product server (GET "/zub_youtube") when
    // "fetch_youtube_transcript_from_remote" is on (off without a configuration holder), else from
    // the video site's caption tracks, tried 6 times 1 s apart. Every failure is a WException.
    static QCoro::Task<QList<AudioTranscript>> getYoutubeTranscription(QString videoId);

    // The languages asked of the site, in order: the interface language, then English.
    static QStringList preferredLanguages();
};
