#include "data/models/note_content.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<QuizModel>& quizCodec()
{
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
    static const WRecordCodec<FlashModel> codec({
        wField("original_index", &FlashModel::original_index),
        wField("question", &FlashModel::question),
        wField("answer", &FlashModel::answer),
    });
    return codec;
}

const WRecordCodec<TodoModel>& todoCodec()
{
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

QuizModel QuizModel::fromJson(const nlohmann::ordered_json& map)
{
    return quizCodec().decode(map);
}
nlohmann::ordered_json QuizModel::toJson() const
{
    return quizCodec().encode(*this);
}

FlashModel FlashModel::fromJson(const nlohmann::ordered_json& map)
{
    return flashCodec().decode(map);
}
nlohmann::ordered_json FlashModel::toJson() const
{
    return flashCodec().encode(*this);
}

TodoModel TodoModel::fromJson(const nlohmann::ordered_json& map)
{
    return todoCodec().decode(map);
}
nlohmann::ordered_json TodoModel::toJson() const
{
    return todoCodec().encode(*this);
}

MindmapModel MindmapModel::fromJson(const nlohmann::ordered_json& map)
{
    return mindmapCodec().decode(map);
}
MindmapModel MindmapModel::fromRawJson(const QString& text)
{
    return wFromRawJson<MindmapModel>(text);
}
nlohmann::ordered_json MindmapModel::toJson() const
{
    return mindmapCodec().encode(*this);
}

PodcastModel PodcastModel::fromJson(const nlohmann::ordered_json& map)
{
    return podcastCodec().decode(map);
}
PodcastModel PodcastModel::fromRawJson(const QString& text)
{
    return wFromRawJson<PodcastModel>(text);
}
nlohmann::ordered_json PodcastModel::toJson() const
{
    return podcastCodec().encode(*this);
}

BrainrotModel BrainrotModel::fromJson(const nlohmann::ordered_json& map)
{
    return brainrotCodec().decode(map);
}
BrainrotModel BrainrotModel::fromRawJson(const QString& text)
{
    return wFromRawJson<BrainrotModel>(text);
}
nlohmann::ordered_json BrainrotModel::toJson() const
{
    return brainrotCodec().encode(*this);
}
QString BrainrotModel::toRawJson() const
{
    return wToRawJson(*this);
}
