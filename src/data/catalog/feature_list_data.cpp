/*
 * Builds the rows of the feature sheet as JSON objects with translated texts, and a lookup of the
 * same rows by id. Configuration and role come through the functions in Sources, which are asked
 * each time phoneEnabled() runs, and that check decides whether list() ends with the phone row.
 */
#include "data/catalog/feature_list_data.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/user_provider_extension.h"
#include "kit/config/w_config_provider.h"
#include "kit/w_i18n.h"

using nlohmann::ordered_json;

namespace {

// The ordered JSON type keeps the keys in the order written here. toStdString() gives UTF-8, which
// the JSON library expects of its strings.
ordered_json row(const char* id, const char* icon, const QString& name, const QString& description)
{
    return ordered_json {
        { "id", id },
        { "icon", icon },
        { "name", name.toStdString() },
        { "description", description.toStdString() },
    };
}

} // namespace

FeatureListData& FeatureListData::instance()
{
    static FeatureListData data(Sources {
        .config = []() -> std::optional<ConfigProviderExtension> {
            // Without a config provider there is no configuration to read, and phoneEnabled() then
            // uses its default.
            if (!WConfigProvider::find())
                return std::nullopt;
            return ConfigProviderExtension::inForce();
        },
        .roleId = [] { return UserProviderExtension::roleId(); },
    });
    return data;
}

FeatureListData::FeatureListData(Sources sources)
    : m_sources(std::move(sources))
{ }

// The flag counts as on when there is no configuration, but the role must be known: no
// configuration with role "student" gives true, and a missing role compares unequal and gives
// false.
bool FeatureListData::phoneEnabled() const
{
    const std::optional<ConfigProviderExtension> config = m_sources.config ? m_sources.config() : std::nullopt;
    const bool flag = config ? config->showPhoneCallFeature() : true;
    const std::optional<QString> role = m_sources.roleId ? m_sources.roleId() : std::nullopt;
    return flag && role == QStringLiteral("student");
}

// Built anew on each call, so the texts and the phone row follow the state at that moment.
QList<ordered_json> FeatureListData::list() const
{
    QList<ordered_json> rows {
        row("audio2", "svgs/common/audio.svg", wTr(Msg::sheetFeatureRecordAudio),
            wTr(Msg::sheetFeatureRecordAudioDesc)),
        row("pdf2", "svgs/common/upload.svg", wTr(Msg::sheetFeatureUploadPdf), wTr(Msg::sheetFeatureUploadPdfDesc)),
        row("text2", "svgs/common/square_and_pencil.svg", wTr(Msg::sheetFeatureCopyText),
            wTr(Msg::sheetFeatureCopyTextDesc)),
        row("youtube2", "svgs/common/youtube.svg", wTr(Msg::sheetFeatureUseYoutubeVideo),
            wTr(Msg::sheetFeatureUseYoutubeVideoDesc)),
        row("image", "svgs/common/gallery.svg", wTr(Msg::sheetFeatureUploadImage),
            wTr(Msg::sheetFeatureUploadImageDesc)),
        row("uploaded_audio2", "svgs/common/uploaded_audio.svg", wTr(Msg::sheetFeatureUploadAudio),
            wTr(Msg::sheetFeatureUploadAudioDesc)),
        row("web", "svgs/common/ios_link.svg", wTr(Msg::sheetFeaturePasteWebpageUrl),
            wTr(Msg::sheetFeaturePasteWebpageUrlDescription)),
    };
    if (phoneEnabled())
        rows.append(
            row("phone", "svgs/common/phone.svg", wTr(Msg::sheetFeaturePhone), wTr(Msg::sheetFeaturePhoneDescription)));
    return rows;
}

const ordered_json& FeatureListData::idToItem() const
{
    // Filled on the first call and kept, so the returned reference stays valid as long as this
    // object; it holds the rows as list() gave them then.
    if (!m_idToItem) {
        ordered_json map = ordered_json::object();
        for (const ordered_json& item : list())
            map[item.at("id").get<std::string>()] = item;
        m_idToItem = std::move(map);
    }
    return *m_idToItem;
}
