/*
 * Converts video details between the struct, a JSON map and raw JSON text. The field table serves
 * the map form, and the two raw functions add the text form through shared helpers.
 */
#include "data/models/youtube_detail_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<YoutubeDetailModel>& youtubeDetailCodec()
{
    using Y = YoutubeDetailModel;
    static const WRecordCodec<Y> youtubeDetailCodec({
        wField("title", &Y::title),
        wField("author_name", &Y::author_name),
        wField("author_url", &Y::author_url),
        wField("type", &Y::type),
        wField("height", &Y::height),
        wField("width", &Y::width),
        wField("version", &Y::version),
        wField("provider_name", &Y::provider_name),
        wField("provider_url", &Y::provider_url),
        wField("thumbnail_height", &Y::thumbnail_height),
        wField("thumbnail_width", &Y::thumbnail_width),
        wField("thumbnail_url", &Y::thumbnail_url),
    });
    return youtubeDetailCodec;
}

} // namespace

OSTREL_RECORD_JSON(YoutubeDetailModel, youtubeDetailCodec)

YoutubeDetailModel YoutubeDetailModel::fromRawJson(const QString& text)
{
    // Decode errors are not caught here, so the caller has to handle text that holds no usable
    // map.
    return wFromRawJson<YoutubeDetailModel>(text);
}
QString YoutubeDetailModel::toRawJson() const
{
    return wToRawJson(*this);
}
