#include "data/models/latest_note_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<LatestNoteModel>& latestNoteCodec()
{
    static const WRecordCodec<LatestNoteModel> latestNoteCodec({
        wFieldOr("list", &LatestNoteModel::list),
        wField("id", &LatestNoteModel::id),
    });
    return latestNoteCodec;
}

} // namespace

LatestNoteModel LatestNoteModel::fromJson(const nlohmann::ordered_json& map)
{
    return latestNoteCodec().decode(map);
}
nlohmann::ordered_json LatestNoteModel::toJson() const
{
    return latestNoteCodec().encode(*this);
}
