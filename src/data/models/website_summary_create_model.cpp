#include "data/models/website_summary_create_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<WebsiteSummaryCreateModel>& codec()
{
    static const WRecordCodec<WebsiteSummaryCreateModel> codec({
        wField("title", &WebsiteSummaryCreateModel::title),
        wField("content", &WebsiteSummaryCreateModel::content),
    });
    return codec;
}

} // namespace

WebsiteSummaryCreateModel WebsiteSummaryCreateModel::fromJson(const nlohmann::ordered_json& map)
{
    return codec().decode(map);
}
nlohmann::ordered_json WebsiteSummaryCreateModel::toJson() const
{
    return codec().encode(*this);
}
