/*
 * Converts a transcription job's output to and from JSON and reduces its status text to a WStat.
 * The field tables follow the nesting: the output holds results, results hold items and audio
 * segments, and an item holds its alternatives. Each level has its own table, so a change to one
 * level's keys stays within that table.
 */
#include "data/net/external/aws_transcribe_output_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<AwsTranscribeAlternative>& awsAlternativeCodec()
{
    static const WRecordCodec<AwsTranscribeAlternative> codec({
        wField("translation", &AwsTranscribeAlternative::translation),
        wField("confidence", &AwsTranscribeAlternative::confidence),
        wField("content", &AwsTranscribeAlternative::content),
    });
    return codec;
}

const WRecordCodec<AwsTranscribeItem>& awsItemCodec()
{
    // `alternatives` is read with wFieldOr, unlike its neighbours, which are read with wField.
    static const WRecordCodec<AwsTranscribeItem> codec({
        wField("type", &AwsTranscribeItem::type),
        wFieldOr("alternatives", &AwsTranscribeItem::alternatives),
        wField("start_time", &AwsTranscribeItem::start_time),
        wField("end_time", &AwsTranscribeItem::end_time),
        wField("speaker_label", &AwsTranscribeItem::speaker_label),
    });
    return codec;
}

const WRecordCodec<AwsTranscribeAudioSegment>& awsAudioSegmentCodec()
{
    static const WRecordCodec<AwsTranscribeAudioSegment> codec({
        wField("id", &AwsTranscribeAudioSegment::id),
        wField("transcript", &AwsTranscribeAudioSegment::transcript),
        wField("translation", &AwsTranscribeAudioSegment::translation),
        wField("start_time", &AwsTranscribeAudioSegment::start_time),
        wField("end_time", &AwsTranscribeAudioSegment::end_time),
        wField("speaker_label", &AwsTranscribeAudioSegment::speaker_label),
    });
    return codec;
}

const WRecordCodec<AwsTranscribeResults>& awsResultsCodec()
{
    // Both lists use wFieldOr, whereas `results` as a whole uses wField in the output table below.
    static const WRecordCodec<AwsTranscribeResults> codec({
        wFieldOr("items", &AwsTranscribeResults::items),
        wFieldOr("audio_segments", &AwsTranscribeResults::audio_segments),
    });
    return codec;
}

const WRecordCodec<AwsTranscribeOutputModel>& awsOutputCodec()
{
    // Key spelling is mixed: "jobName" is camel case and "transcript_url" is not. The texts must
    // match the JSON exactly, so do not even them out.
    static const WRecordCodec<AwsTranscribeOutputModel> codec({
        wField("jobName", &AwsTranscribeOutputModel::jobName),
        wField("status", &AwsTranscribeOutputModel::status),
        wField("transcript_url", &AwsTranscribeOutputModel::transcript_url),
        wField("results", &AwsTranscribeOutputModel::results),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(AwsTranscribeAlternative, awsAlternativeCodec)
OSTREL_RECORD_JSON(AwsTranscribeItem, awsItemCodec)
OSTREL_RECORD_JSON(AwsTranscribeAudioSegment, awsAudioSegmentCodec)
OSTREL_RECORD_JSON(AwsTranscribeResults, awsResultsCodec)
OSTREL_RECORD_JSON(AwsTranscribeOutputModel, awsOutputCodec)

WStat AwsTranscribeOutputModelExtension::stat(const AwsTranscribeOutputModel& model)
{
    // Only the status text decides; the results are not consulted, so a "COMPLETED" job counts as
    // success even if it carries none. Matching is case-sensitive.
    if (model.status == QLatin1String("FAILED"))
        return WStat::error;
    if (model.status == QLatin1String("COMPLETED"))
        return WStat::success;
    if (model.status == QLatin1String("IN_PROGRESS"))
        return WStat::loading;
    // Any other text ends here, for example "completed" in lower case, so callers must handle
    // `unset` as well as the three known states.
    return WStat::unset;
}
