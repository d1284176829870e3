#include "data/models/latest_note_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<LatestNoteModel>& codec()
{
    static const WRecordCodec<LatestNoteModel> codec({
        wFieldOr("list", &LatestNoteModel::list),
        wField("id", &LatestNoteModel::id),
    });
    return codec;
}

} // namespace

LatestNoteModel LatestNoteModel::fromJson(const nlohmann::ordered_json& map)
{
    return codec().decode(map);
}
nlohmann::ordered_json LatestNoteModel::toJson() const
{
    return codec().encode(*this);
}
