#include "data/models/settings_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<SettingsModel::Data>& dataCodec()
{
    using D = SettingsModel::Data;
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

SettingsModel::Data SettingsModel::Data::fromJson(const nlohmann::ordered_json& map)
{
    return dataCodec().decode(map);
}
nlohmann::ordered_json SettingsModel::Data::toJson() const
{
    return dataCodec().encode(*this);
}

SettingsModel SettingsModel::fromJson(const nlohmann::ordered_json& map)
{
    return settingsCodec().decode(map);
}
nlohmann::ordered_json SettingsModel::toJson() const
{
    return settingsCodec().encode(*this);
}
