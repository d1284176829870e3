#include "kit/models/w_app_item_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<WAppItemModel>& codec()
{
    static const WRecordCodec<WAppItemModel> codec({
        wField("title", &WAppItemModel::title),
        wField("description", &WAppItemModel::description),
        wField("url", &WAppItemModel::url),
        wField("icon", &WAppItemModel::icon),
    });
    return codec;
}

} // namespace

WAppItemModel WAppItemModel::fromJson(const nlohmann::ordered_json& map)
{
    return codec().decode(map);
}
nlohmann::ordered_json WAppItemModel::toJson() const
{
    return codec().encode(*this);
}
