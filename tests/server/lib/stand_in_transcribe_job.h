#pragma once

#include "stand_in_types.h"

#include <QString>

namespace testserver {

class StandInStore;

// How the stand-in's "/rest/zub_transcribe" jobs end: the polls that still answer "loading",
// then one of the outcomes below. The default finishes at the first poll with the source.
struct TranscribeJobScript {
    enum class Outcome {
        withSource, // the "v" 3 answer: the job record with "source" and "transcripts"
        resultUrl, // a Transcribe record whose "result_url" is a file under "/files/"
        s3Output, // a Transcribe record whose "s3_output" names an object read with Signature V4
        missingResult, // as s3Output, but the object is not there (NoSuchKey)
        error, // "error" with "error_message"
        otherStat, // a "stat" that is none of the known ones
    };
    int loadingPolls = 0;
    Outcome outcome = Outcome::withSource;
    // The batch output the job ends with; null for the canned one-segment output.
    Json result;
    QString errorMessage = QStringLiteral("stand-in transcription failed");
    QString stat = QStringLiteral("queued");
    QString s3Bucket = QStringLiteral("zub-read");
};

// A source's payload, which may arrive as a map or as its JSON text.
Json standInSourcePayload(const Json& source);
// The canned batch output of a job.
Json standInTranscribeOutput(const Json& jobName);
// Answers one poll of a job kept in the store's "zub_transcribe" records (counting the poll).
Reply pollTranscribeJob(StandInStore& store, Json& job);

} // namespace testserver
