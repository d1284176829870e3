/*
 * Maps a web page's extracted title and text to and from JSON, using a two-entry table that is
 * built once and then shared.
 */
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

OSTREL_RECORD_JSON(WebsiteSummaryCreateModel, websiteSummaryCreateCodec)
