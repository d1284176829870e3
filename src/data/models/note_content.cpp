/*
 * Converts the typed note bodies between structs and JSON. Each type has one static codec table,
 * and the macros further down build its fromJson and toJson from that table, so decoding and
 * encoding share the same keys. Mind-map, podcast and short-video bodies can also be read from
 * JSON text. A new member needs an entry in its table, or it is lost when the record is stored and
 * read back.
 */
#include "data/models/note_content.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<QuizModel>& quizCodec()
{
    // The answer is a position in options, so reordering the list without adjusting the answer
    // changes the correct choice: 2 means the third text.
    static const WRecordCodec<QuizModel> codec({
        wField("original_index", &QuizModel::original_index),
        wField("question", &QuizModel::question),
        wField("answer", &QuizModel::answer),
        wFieldOr("options", &QuizModel::options),
    });
    return codec;
}

const WRecordCodec<FlashModel>& flashCodec()
{
    // An absent original_index differs from 0, which is the first position in the full list.
    static const WRecordCodec<FlashModel> codec({
        wField("original_index", &FlashModel::original_index),
        wField("question", &FlashModel::question),
        wField("answer", &FlashModel::answer),
    });
    return codec;
}

const WRecordCodec<TodoModel>& todoCodec()
{
    // The table keeps an absent is_complete apart from false; isDone treats them alike, but
    // operator== does not.
    static const WRecordCodec<TodoModel> codec({
        wField("title", &TodoModel::title),
        wField("is_complete", &TodoModel::is_complete),
    });
    return codec;
}

const WRecordCodec<MindmapModel>& mindmapCodec()
{
    static const WRecordCodec<MindmapModel> codec({
        wField("url", &MindmapModel::url),
        wField("data", &MindmapModel::data),
    });
    return codec;
}

const WRecordCodec<PodcastModel>& podcastCodec()
{
    // The transcript lines stay raw text here; PodcastItem::fromString splits such a line into
    // speaker and text, taking the two voices as separate arguments.
    static const WRecordCodec<PodcastModel> codec({
        wField("status", &PodcastModel::status),
        wField("message", &PodcastModel::message),
        wField("storage_key", &PodcastModel::storage_key),
        wField("audio_url", &PodcastModel::audio_url),
        wField("speaker_1_voice", &PodcastModel::speaker_1_voice),
        wField("speaker_2_voice", &PodcastModel::speaker_2_voice),
        wFieldOr("transcript_list", &PodcastModel::transcript_list),
    });
    return codec;
}

const WRecordCodec<BrainrotModel>& brainrotCodec()
{
    static const WRecordCodec<BrainrotModel> codec({
        wField("voice_id", &BrainrotModel::voice_id),
        wField("video_id", &BrainrotModel::video_id),
        wField("url", &BrainrotModel::url),
        wField("job_id", &BrainrotModel::job_id),
        wField("status", &BrainrotModel::status),
        wField("message", &BrainrotModel::message),
        wField("summary", &BrainrotModel::summary),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(QuizModel, quizCodec)
OSTREL_RECORD_JSON(FlashModel, flashCodec)
OSTREL_RECORD_JSON(TodoModel, todoCodec)
OSTREL_RECORD_JSON(MindmapModel, mindmapCodec)

MindmapModel MindmapModel::fromRawJson(const QString& text)
{
    return wFromRawJson<MindmapModel>(text);
}

OSTREL_RECORD_JSON(PodcastModel, podcastCodec)

PodcastModel PodcastModel::fromRawJson(const QString& text)
{
    // This uses the same helper as the mind map, so text that holds no JSON map throws here too.
    return wFromRawJson<PodcastModel>(text);
}

OSTREL_RECORD_JSON(BrainrotModel, brainrotCodec)

BrainrotModel BrainrotModel::fromRawJson(const QString& text)
{
    return wFromRawJson<BrainrotModel>(text);
}
QString BrainrotModel::toRawJson() const
{
    // Of the three types that read raw text, this is the one that also writes it.
    return wToRawJson(*this);
}
