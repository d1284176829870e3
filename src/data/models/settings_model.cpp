/*
 * Converts the settings record and its nested hashtag data to and from JSON, with one field table
 * for each of the two types.
 */
#include "data/models/settings_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<SettingsModel::Data>& dataCodec()
{
    using D = SettingsModel::Data;
    // `tags` is a plain list with no unset state, so it takes wFieldOr where the optional switch
    // takes wField.
    static const WRecordCodec<D> codec({
        wField("tag_enabled", &D::tag_enabled),
        wFieldOr("tags", &D::tags),
    });
    return codec;
}

const WRecordCodec<SettingsModel>& settingsCodec()
{
    using S = SettingsModel;
    static const WRecordCodec<S> codec({
        wField("id", &S::id),
        wField("uid", &S::uid),
        wField("data", &S::data),
        wField("status", &S::status),
        wField("created_time", &S::created_time),
        wField("updated_time", &S::updated_time),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(SettingsModel::Data, dataCodec)
OSTREL_RECORD_JSON(SettingsModel, settingsCodec)
