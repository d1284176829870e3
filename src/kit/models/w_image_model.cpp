#include "kit/models/w_image_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<WImageModel>& imageCodec()
{
    static const WRecordCodec<WImageModel> imageCodec({
        wField("url", &WImageModel::url),
        wField("file_name", &WImageModel::fileName),
        wField("key", &WImageModel::key),
        // Older maps spell the file name in camel case; "file_name" wins when both are there.
        wCustom<WImageModel>("fileName",
            [](const WJson::Json* entry, WImageModel& image) {
                if (entry && !image.fileName)
                    image.fileName = WJson::toText(*entry);
            },
            {}),
    });
    return imageCodec;
}

} // namespace

OSTREL_RECORD_JSON(WImageModel, imageCodec)
