/*
 * Converts transcript words, segments and transcription jobs to and from JSON through one field
 * table per record type. Each table is built on first use and then shared, and the macros tie it
 * to the record's JSON methods. Segments nest words, so the segment table relies on the word
 * record's own conversion. The job table differs from the others: it removes nulls and treats the
 * error message by a rule of its own.
 */
#include "data/models/audio_transcript.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<AudioTranscriptWord>& wordCodec()
{
    // A function-local static is initialised once, even with several threads, and avoids depending
    // on the start-up order of other source files.
    static const WRecordCodec<AudioTranscriptWord> codec({
        wField("duration", &AudioTranscriptWord::duration),
        wField("timestamp", &AudioTranscriptWord::timestamp),
        wField("confidence", &AudioTranscriptWord::confidence),
        wField("content", &AudioTranscriptWord::content),
    });
    return codec;
}

const WRecordCodec<AudioTranscript>& segmentCodec()
{
    // The quoted names are the JSON keys; renaming a member leaves them alone, but changing a
    // string changes the stored format.
    static const WRecordCodec<AudioTranscript> codec({
        wField("start_ms", &AudioTranscript::start_ms),
        wField("start", &AudioTranscript::start),
        wField("content", &AudioTranscript::content),
        wField("translation", &AudioTranscript::translation),
        wField("speaker", &AudioTranscript::speaker),
        wField("words", &AudioTranscript::words),
        wField("is_pending", &AudioTranscript::is_pending),
    });
    return codec;
}

const WRecordCodec<Transcribe>& transcribeCodec()
{
    static const WRecordCodec<Transcribe> codec(
        {
            wField("result_url", &Transcribe::result_url),
            wField("s3_output", &Transcribe::s3_output),
            wField("stat", &Transcribe::stat),
            wCustom<Transcribe>(
                "error_message",
                [](const WJson::Json* entry, Transcribe& job) {
                    // Reading keeps the message whatever the status is, because the rule on status
                    // applies only when writing.
                    job.error_message = entry ? std::optional(WJson::toText(*entry)) : std::nullopt;
                },
                [](const Transcribe& job) -> WJson::Json {
                    // For a job with the status "success" and a leftover message this yields null,
                    // which the null removal below then drops from the output.
                    if (job.stat == QLatin1String("error") && job.error_message)
                        return WJson::fromText(*job.error_message);
                    return nullptr;
                }),
            wField("job_name", &Transcribe::job_name),
            wField("show_speaker", &Transcribe::show_speaker),
        },
        WNulls::Remove);
    return codec;
}

// Shows an absent text as the word null, so that debug lines keep their shape.
QString orNull(const std::optional<QString>& text)
{
    return text.value_or(QStringLiteral("null"));
}

} // namespace

OSTREL_RECORD_JSON(AudioTranscriptWord, wordCodec)
OSTREL_RECORD_JSON(AudioTranscript, segmentCodec)

AudioTranscript AudioTranscript::copyWith(const std::optional<QString>& newTranslation) const
{
    AudioTranscript copy = *this; // the word list is implicitly shared, not copied
    // Passing no value keeps the present translation, so this method cannot clear one; an empty
    // string does replace it.
    if (newTranslation)
        copy.translation = newTranslation;
    return copy;
}

QString AudioTranscript::toDebugString() const
{
    // Only the first word's confidence is shown, as a sample for the segment; it is null when
    // there are no words or the first has none.
    const WJson::Json confidence = (words && !words->isEmpty() && words->first().confidence)
        ? WJson::Json(*words->first().confidence)
        : WJson::Json(nullptr);
    const QString startText = start ? QString::number(*start) : QStringLiteral("null");
    // The speaker stands in the brackets and the start follows the colon: speaker A at 12 with the
    // text Hi begins "start(A): 12, content: Hi".
    return QStringLiteral("start(") + orNull(speaker) + QStringLiteral("): ") + startText
        + QStringLiteral(", content: ") + orNull(content) + QStringLiteral("; confidence: ")
        + WJson::textForm(confidence);
}

OSTREL_RECORD_JSON(Transcribe, transcribeCodec)
