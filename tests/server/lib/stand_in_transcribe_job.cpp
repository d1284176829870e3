/*
 * Plays a transcription job according to the store's script. Each poll raises the job's own
 * counter, answers "loading" while the script says so, and then builds the scripted outcome.
 * Outcomes that point to a file put the output among the store's objects first, except the one
 * meant to have none. The default outcome also writes the result into the source record, using
 * standInSourcePayload() to read what is there.
 */
#include "stand_in_transcribe_job.h"

#include "stand_in_store.h"

namespace testserver {

Json standInSourcePayload(const Json& source)
{
    const Json payload = source.value("payload", Json());
    if (payload.is_object())
        return payload;
    if (payload.is_string()) {
        // Parsing without exceptions yields a discarded value for bad text; it is no object, so
        // the caller gets an empty one, as it does for text holding a list or a number.
        Json parsed = Json::parse(payload.get<std::string>(), nullptr, false);
        if (parsed.is_object())
            return parsed;
    }
    return Json::object();
}

Json standInTranscribeOutput(const Json& jobName)
{
    return { { "jobName", jobName }, { "status", "COMPLETED" },
        { "results",
            { { "items", Json::array() },
                { "audio_segments",
                    { { { "id", 0 }, { "transcript", "Stand-in transcript of the recording." },
                        { "start_time", "0.0" }, { "end_time", "2.5" }, { "speaker_label", "spk_0" } } } } } } };
}

// `job` must refer to the stored record, since the poll count is kept in it. The script is read
// afresh at each poll, so a change between polls takes effect at once.
Reply pollTranscribeJob(StandInStore& store, Json& job)
{
    const TranscribeJobScript& script = store.transcribeJob;
    const Json jobName = job["job_name"];
    // A missing or unreadable count starts at 0. With loadingPolls 2, polls 1 and 2 answer loading
    // and poll 3 ends the job; with 0 the first poll ends it.
    const int polls = int(integerOf(job.value("polls", Json(0))).value_or(0)) + 1;
    job["polls"] = polls;
    const bool withSource = script.outcome == TranscribeJobScript::Outcome::withSource;
    if (polls <= script.loadingPolls) {
        // By source id a running job answers nothing; by job name its record.
        if (withSource)
            return Reply::ok();
        return Reply::ok({ { "stat", "loading" }, { "job_name", jobName } });
    }
    const Json output = script.result.is_null() ? standInTranscribeOutput(jobName) : script.result;
    // A job named "abc" gets "transcribe/abc.json", used both as the key in the store and in the
    // links below.
    const std::string objectKey = "transcribe/" + textOf(jobName).toStdString() + ".json";
    Json transcribe = { { "stat", "success" }, { "job_name", jobName } };
    switch (script.outcome) {
    case TranscribeJobScript::Outcome::withSource:
        break;
    case TranscribeJobScript::Outcome::resultUrl:
        store.objects[QString::fromStdString(objectKey)] = { QByteArray::fromStdString(output.dump()), "application/json", {} };
        // Joined without a separator, so uploadUrlBase has to bring its own trailing slash.
        transcribe["result_url"] = store.uploadUrlBase.toStdString() + objectKey;
        return Reply::ok(transcribe);
    case TranscribeJobScript::Outcome::s3Output:
        store.objects[QString::fromStdString(objectKey)] = { QByteArray::fromStdString(output.dump()), "application/json", {} };
        [[fallthrough]];
    case TranscribeJobScript::Outcome::missingResult:
        // Shared by both outcomes: s3Output has just stored the object, while missingResult enters
        // here and names a key it did not store.
        transcribe["s3_output"] = "s3://" + script.s3Bucket.toStdString() + "/" + objectKey;
        return Reply::ok(transcribe);
    case TranscribeJobScript::Outcome::error:
        return Reply::ok({ { "stat", "error" }, { "job_name", jobName },
            { "error_message", script.errorMessage.toStdString() } });
    case TranscribeJobScript::Outcome::otherStat:
        return Reply::ok({ { "stat", script.stat.toStdString() }, { "job_name", jobName } });
    }

    // Only withSource gets this far; every other outcome has returned.
    job["stat"] = "success";
    if (job.contains("show_speaker"))
        transcribe["show_speaker"] = job["show_speaker"];
    // The fallback when the job's source id is no integer or the store has no such source: just
    // the two ids.
    Json source = { { "id", job["sid"] }, { "nid", job["nid"] } };
    if (const auto sid = integerOf(job["sid"])) {
        if (Json* stored = store.find(QStringLiteral("zub_source"), *sid)) {
            // upsert() replaces "payload" whole, so the existing fields are read first and carried
            // along. A payload held as JSON text becomes an object this way. The write goes to
            // another resource's vector, so `job` stays valid.
            Json payload = standInSourcePayload(*stored);
            payload["transcribe"] = transcribe;
            payload["is_sync"] = true;
            source = store.upsert(QStringLiteral("zub_source"), *sid, { { "payload", payload } });
        }
    }
    // A copy, so that "source" and "transcripts" appear in the answer but not in the payload
    // stored above.
    Json answer = transcribe;
    answer["source"] = source;
    answer["transcripts"] = output;
    return Reply::ok(answer);
}

} // namespace testserver
