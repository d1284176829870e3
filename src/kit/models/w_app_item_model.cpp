/*
 * Ties the four optional texts of WAppItemModel to their JSON keys in one codec, built on first
 * use and handed to the record macro.
 */
#include "kit/models/w_app_item_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<WAppItemModel>& appItemCodec()
{
    static const WRecordCodec<WAppItemModel> appItemCodec({
        wField("title", &WAppItemModel::title),
        wField("description", &WAppItemModel::description),
        wField("url", &WAppItemModel::url),
        wField("icon", &WAppItemModel::icon),
    });
    return appItemCodec;
}

} // namespace

OSTREL_RECORD_JSON(WAppItemModel, appItemCodec)
