/*
 * Converts YouTubeTranscription to and from JSON through one codec, built on first use and shared
 * afterwards, with each key named like its field.
 */
#include "sources/video/you_tube_transcription.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<YouTubeTranscription>& youTubeTranscriptionCodec()
{
    using Y = YouTubeTranscription;
    static const WRecordCodec<Y> codec({
        wField("language", &Y::language),
        wField("type", &Y::type),
        wField("data", &Y::data),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(YouTubeTranscription, youTubeTranscriptionCodec)
