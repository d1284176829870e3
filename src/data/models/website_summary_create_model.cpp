#include "data/models/website_summary_create_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<WebsiteSummaryCreateModel>& websiteSummaryCreateCodec()
{
    static const WRecordCodec<WebsiteSummaryCreateModel> websiteSummaryCreateCodec({
        wField("title", &WebsiteSummaryCreateModel::title),
        wField("content", &WebsiteSummaryCreateModel::content),
    });
    return websiteSummaryCreateCodec;
}

} // namespace

WebsiteSummaryCreateModel WebsiteSummaryCreateModel::fromJson(const nlohmann::ordered_json& map)
{
    return websiteSummaryCreateCodec().decode(map);
}
nlohmann::ordered_json WebsiteSummaryCreateModel::toJson() const
{
    return websiteSummaryCreateCodec().encode(*this);
}
