/*
 * Builds the fixed tables of podcast voices and lengths and answers lookups on them. Each table is
 * filled in its constructor and has no method that changes it later, so the shared copies from
 * instance() can be read from anywhere in the program. The voices carry complete sample addresses,
 * which is why the store's base must be known before PodcastData is built.
 */
#include "outputs/podcast/podcast_data.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_json.h"
#include "kit/ui/w_widget_extension.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_i18n.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

QString podcastRoleText(const nlohmann::ordered_json& json, const char* key)
{
    // Checks presence and type together, so a missing key and a number or null under it end in the
    // same decode error, which carries the key's name.
    if (!json.contains(key) || !json.at(key).is_string())
        throw WJsonDecodeError(QLatin1String(key), QStringLiteral("must be a text"));
    return QString::fromStdString(json.at(key).get<std::string>());
}

} // namespace

PodcastRole PodcastRole::fromJson(const nlohmann::ordered_json& json)
{
    PodcastRole role;
    role.id = podcastRoleText(json, "id");
    role.name = podcastRoleText(json, "name");
    role.preview_audio = podcastRoleText(json, "preview_audio");
    // A "hide" of another type counts as absent: the role keeps the default false and stays
    // visible.
    if (json.contains("hide") && json.at("hide").is_boolean())
        role.hide = json.at("hide").get<bool>();
    return role;
}

QString PodcastData::previewUrl(const QString& storeBase, const QString& file)
{
    QString base = storeBase;
    // Adds a slash only where one is needed: "store" and "store/" both give
    // "store/zub/podcast/nova.wav". An empty base stays empty, so the result is a relative path
    // without a leading slash.
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QLatin1String(kPreviewFolder) + file;
}

PodcastData::PodcastData(const QString& storeBase)
{
    struct Row {
        const char* id;
        const char* name;
        const char* file;
        bool hide;
    };
    // Two rows share the name "Nova": after sorting, "Sulafat" still comes before the hidden
    // "nova", because it stands first here.
    static constexpr Row kRows[] = {
        { "Aoede", "Liora", "aoeda.wav", false },
        { "Callirrhoe", "Elia", "callirrhoe.wav", false },
        { "Sulafat", "Nova", "sulafat.wav", false },
        { "Algenib", "Maren", "algenib.wav", false },
        { "Orus", "Leo", "orus.wav", false },
        { "Umbriel", "Noah", "umbriel.wav", false },
        { "alloy", "Alloy", "alloy.wav", true },
        { "onyx", "Onyx", "onyx.wav", true },
        { "echo", "Echo", "echo.wav", true },
        { "nova", "Nova", "nova.wav", true },
        { "fable", "Fable", "fable.wav", true },
        { "shimmer", "Shimmer", "shimmer.wav", true },
    };
    for (const Row& row : kRows)
        m_roles.append({ QLatin1String(row.id), QLatin1String(row.name),
            previewUrl(storeBase, QLatin1String(row.file)), row.hide });
    // QString's < compares UTF-16 code units; the stable sort keeps equal names in table order.
    std::stable_sort(m_roles.begin(), m_roles.end(),
        [](const PodcastRole& a, const PodcastRole& b) { return a.name < b.name; });
}

const PodcastData& PodcastData::instance()
{
    // The setting is read on the first call only; the base stays fixed for the rest of the run.
    static const PodcastData data(WDeploymentSettings::load().text("static_store_base"));
    return data;
}

QList<PodcastRole> PodcastData::visibleRoles() const
{
    QList<PodcastRole> visible;
    for (const PodcastRole& role : m_roles) {
        if (!role.hide)
            visible.append(role);
    }
    return visible;
}

const PodcastRole* PodcastData::findByVoice(const QString& voice) const
{
    // Ids are compared, not names, and hidden roles count too: "NOVA" finds the hidden role
    // "nova", not "Sulafat", which is shown as Nova. The pointer refers into m_roles and lives as
    // long as this object.
    const QString wanted = voice.toLower();
    for (const PodcastRole& role : m_roles) {
        if (role.id.toLower() == wanted)
            return &role;
    }
    return nullptr;
}

QString PodcastData::speakerDisplayName(const PodcastItem& item) const
{
    const QString voice = item.voiceId();
    if (const PodcastRole* role = findByVoice(voice))
        return role->name;
    return WResourceExtension::startCase(voice);
}

LengthData::LengthData()
{
    const struct {
        const char* id;
        QLatin1StringView name;
        QLatin1StringView description;
    } rows[] = {
        { "short", Msg::dataLengthShortName, Msg::dataLengthShortDescription },
        { "medium", Msg::dataLengthMediumName, Msg::dataLengthMediumDescription },
        { "long", Msg::dataLengthLongName, Msg::dataLengthLongDescription },
    };
    for (const auto& row : rows) {
        WOptionItem option;
        option.id = QLatin1String(row.id);
        option.name = wTr(row.name);
        option.description = wTr(row.description);
        m_options.append(option);
    }
}

const LengthData& LengthData::instance()
{
    static const LengthData data;
    return data;
}

QString LengthData::label(const WOptionItem& option)
{
    return option.name + QStringLiteral(" (") + option.description.value_or(QString()) + QLatin1Char(')');
}
