/*
 * Turns the remote configuration's JSON into typed getters that still give an answer when the
 * configuration says nothing. A getter fetches the configuration, and where needed the environment
 * and deployment, at the moment it is called; no result is cached, so the next call sees a changed
 * source. Plain keys run from the key table through read<> to the lookup functions. The
 * hand-written getters first work out a default from the user, the device or the messages and then
 * let a configured value override it.
 */
#include "data/config/config_provider_extension.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_lookup.h"
#include "kit/config/w_config_provider.h"
#include "kit/w_i18n.h"

#include <QDateTime>
#include <QUrl>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The braced placeholders are left unfilled here; the caller gets them as part of the template.
const char* const kSummaryShareTemplatePath = "/notes/{share_id}/summary?note_id={note_id}";

// Account creation times come as ISO-8601: a date alone, or date and time joined by
// "T" or a blank, with optional fraction and zone. Without a zone the time is local.
std::optional<qint64> parseIsoMs(QString text)
{
    text = text.trimmed();
    // A plain date has ten characters, so index 10 is where the separator stands: "YYYY-MM-DD
    // hh:mm:ss" gets its blank replaced by "T" for the ISO parser. The size test comes first
    // because at(10) needs that character to exist.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    // Milliseconds since the epoch in UTC, so the zone is already accounted for and the result
    // compares directly with the current time.
    return moment.toMSecsSinceEpoch();
}

QString repeated(const QString& piece, int times)
{
    // A piece of another length would give a salt or IV of the wrong size.
    return piece.size() == 4 ? piece.repeated(times) : QString();
}

} // namespace

// Returned for modification: objects built without an environment of their own read this one at
// each call, so a change here reaches existing objects too.
ConfigEnvironment& ConfigEnvironment::global()
{
    static ConfigEnvironment environment;
    return environment;
}

ConfigProviderExtension::ConfigProviderExtension(ConfigSource source, std::optional<ConfigEnvironment> environment)
    : m_source(std::move(source))
    , m_environment(std::move(environment))
{ }

// Borrows the JSON object: it has to outlive this object and its copies, so don't pass a temporary
// to an object that is kept. The explicit reference return type stops the lambda from copying the
// whole configuration on each read.
ConfigProviderExtension::ConfigProviderExtension(
    const ordered_json& config, std::optional<ConfigEnvironment> environment)
    : ConfigProviderExtension([&config]() -> const ordered_json& { return config; }, std::move(environment))
{ }

ConfigProviderExtension ConfigProviderExtension::inForce()
{
    return ConfigProviderExtension([]() -> const ordered_json& {
        static const ordered_json empty = ordered_json::object();
        // Looked up at each read, so an object made before a provider is mounted starts to see its
        // values afterwards.
        const WConfigProvider* holder = WConfigProvider::find();
        return holder ? holder->config() : empty;
    });
}

const ordered_json& ConfigProviderExtension::config() const
{
    // An object without keys makes the lookups end in their defaults. It is static because a
    // reference to it is returned.
    static const ordered_json empty = ordered_json::object();
    return m_source ? m_source() : empty;
}

const ConfigEnvironment& ConfigProviderExtension::environment() const
{
    return m_environment ? *m_environment : ConfigEnvironment::global();
}

const DeploymentSettings& ConfigProviderExtension::deployment() const
{
    const DeploymentSettings* settings = environment().deployment;
    return settings ? *settings : DeploymentSettings::instance();
}

// Joins the two without adding a separator, which is why the paths start with "/".
QString ConfigProviderExtension::underWebHost(const char* path) const
{
    return deployment().webHost() + QString::fromUtf8(path);
}

// The reads of the key table's kinds (config_keys.h).
template <> qint64 ConfigProviderExtension::read<ConfigKind::Int>(const char* key, const qint64& fallback) const
{
    return configGetInt(config(), key, fallback);
}
template <> double ConfigProviderExtension::read<ConfigKind::Real>(const char* key, const double& fallback) const
{
    return configGetReal(config(), key, fallback);
}
template <>
std::optional<double> ConfigProviderExtension::read<ConfigKind::OptionalReal>(
    const char* key, const ConfigKind::NoDefault&) const
{
    return configGetOptionalReal(config(), key);
}
template <> bool ConfigProviderExtension::read<ConfigKind::Bool>(const char* key, const bool& fallback) const
{
    return configGetBool(config(), key, fallback);
}
template <>
QList<qint64> ConfigProviderExtension::read<ConfigKind::IntList>(const char* key, const QList<qint64>& fallback) const
{
    return configGetIntList(config(), key, fallback);
}
template <>
QStringList ConfigProviderExtension::read<ConfigKind::TextList>(const char* key, const QStringList& fallback) const
{
    return configGetTextList(config(), key, fallback);
}
template <>
std::optional<QStringList> ConfigProviderExtension::read<ConfigKind::OptionalTextList>(
    const char* key, const ConfigKind::NoDefault&) const
{
    // A missing key, a wrong kind and an empty list all arrive here as an empty list and become
    // none.
    QStringList arguments = configGetTextList(config(), key, {});
    return arguments.isEmpty() ? std::nullopt : std::optional(std::move(arguments));
}
template <> QString ConfigProviderExtension::read<ConfigKind::WebLink>(const char* key, const char* const& path) const
{
    // A configured empty text is still a value and is kept. The default link is composed even when
    // it isn't used, since value_or evaluates its argument first.
    return configGetOptionalText(config(), key).value_or(underWebHost(path));
}
template <>
QString ConfigProviderExtension::read<ConfigKind::Deployment>(const char* key, const ConfigKind::NoDefault&) const
{
    return configGetOptionalText(config(), key).value_or(deployment().configDefault(key));
}
template <> QString ConfigProviderExtension::read<ConfigKind::Salt>(const char* key, const ConfigKind::NoDefault&) const
{
    return configGetOptionalText(config(), key).value_or(repeated(deployment().saltPiece(), 8));
}
template <> QString ConfigProviderExtension::read<ConfigKind::Iv>(const char* key, const ConfigKind::NoDefault&) const
{
    return configGetOptionalText(config(), key).value_or(repeated(deployment().ivPiece(), 4));
}

// Each row's getter reads its key with the row's default.
#define OSTREL_CONFIG_GETTER(kind, getter, key, ...)                                                                   \
    ConfigKind::kind::Value ConfigProviderExtension::getter() const                                                    \
    {                                                                                                                  \
        return read<ConfigKind::kind>(key, { __VA_ARGS__ });                                                           \
    }
// The read<> specialisations have to stand above this line, because the generated getters use
// them. X(Bool, useStreamV2, "use_stream_v2", true) becomes a bool getter returning
// read<ConfigKind::Bool>("use_stream_v2", { true }); a row without a default passes { }, which
// makes a NoDefault.
OSTREL_CONFIG_KEYS(OSTREL_CONFIG_GETTER)
#undef OSTREL_CONFIG_GETTER

bool ConfigProviderExtension::showPhoneCallFeature() const
{
    const ConfigEnvironment& env = environment();
    QString region;
    if (env.userState) {
        const ConfigUserState state = env.userState();
        if (state.holderMounted && state.user)
            region = state.user->region.value_or(QString());
    }
    const QString country = env.deviceCountry ? env.deviceCountry() : QString();
    // Either sign is enough. The account's region must be "US" in any case, while the device
    // country need only begin with "us", so a longer form such as "us-ca" passes too.
    const bool inUnitedStates
        = region.toUpper() == QLatin1String("US") || country.toLower().startsWith(QLatin1String("us"));
    // A configured true or false wins over the location in both directions.
    return configGetBool(config(), "show_phone_call_feature", inUnitedStates);
}

QString ConfigProviderExtension::copyHeader() const
{
    return configGetOptionalText(config(), "copy_header").value_or(wTr(Msg::extensionsConfigProviderCopyHeader));
}

ordered_json ConfigProviderExtension::notebookNoteShareTemplates() const
{
    // The JSON library stores text as std::string, so the links are converted to UTF-8.
    auto entry = [this](const char* path) { return underWebHost(path).toStdString(); };
    const ordered_json defaults {
        { "podcast", entry("/notes/{share_id}/audio_overview?note_id={note_id}") },
        { "brainrot", entry("/notes/{share_id}/brainrot?note_id={note_id}") },
        { "todo", entry("/notes/{share_id}/todo?note_id={note_id}") },
        { "quiz", entry("/notes/{share_id}/quiz?note_id={note_id}") },
        { "flash", entry("/notes/{share_id}/flash?note_id={note_id}") },
        { "flashcard", entry("/notes/{share_id}/flash?note_id={note_id}") },
    };
    return configGetMap(config(), "notebook_note_share_templates", defaults);
}

QString ConfigProviderExtension::getNotebookNoteShareTemplate(const QString& type) const
{
    const ordered_json templates = notebookNoteShareTemplates();
    const auto it = templates.find(type.toStdString());
    if (it == templates.end() || it->is_null())
        return underWebHost(kSummaryShareTemplatePath);
    // A non-text entry is used in its text form.
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

// User 42 gives "data_safety_accepted_42", a mounted holder without a user or id gives the suffix
// "-1", and no holder gives "null". Acceptances are looked up under these exact names, so changing
// them makes users count as not having accepted.
QString ConfigProviderExtension::dataSafetyAcceptanceKey(const ConfigUserState& state)
{
    QString uid = QStringLiteral("null");
    if (state.holderMounted)
        uid = state.user && state.user->id ? QString::number(*state.user->id) : QStringLiteral("-1");
    return QStringLiteral("data_safety_accepted_") + uid;
}

QCoro::Task<bool> ConfigProviderExtension::showDataSafetyDialog() const
{
    const ConfigEnvironment& env = environment();
    const ConfigUserState state = env.userState ? env.userState() : ConfigUserState {};
    const std::optional<ConfigUser>& user = state.user;

    std::optional<QString> accepted;
    if (env.preferenceText) {
        // A failing preference read counts as "not accepted" and doesn't reach the caller.
        try {
            accepted = env.preferenceText(dataSafetyAcceptanceKey(state));
        } catch (...) {
            accepted.reset();
        }
    }

    bool show = false;
    // An empty optional differs from any text, so a missing preference enters this branch as well.
    if (accepted != QStringLiteral("1")) {
        std::optional<qint64> createdMs;
        if (state.holderMounted && user && user->createdTime)
            createdMs = parseIsoMs(*user->createdTime);
        // An unknown or unreadable creation time is replaced by the current time, treating the
        // account as new. The comparison is strict: an account created exactly at the cutoff isn't
        // shown the dialog.
        const qint64 accountMs = createdMs.value_or(env.nowMs ? env.nowMs() : QDateTime::currentMSecsSinceEpoch());
        show = accountMs > kDataSafetyCutoffMs;
    }
    // The configured value has the last word: true shows the dialog even to a user who has
    // accepted it.
    co_return configGetBool(config(), "show_data_safety_dialog", show);
}

QString ConfigProviderExtension::awsS3ReadBucket() const
{
    // The read-only account shares the transcription account's bucket unless told otherwise.
    const QString own = deployment().configDefault("aw_r_bk");
    // The order is configuration, the deployment's own bucket, then the deployment's transcription
    // bucket. That last step skips the configuration, so a remote "aw_tra_bk" doesn't change this
    // result.
    return configGetOptionalText(config(), "aw_r_bk")
        .value_or(own.isEmpty() ? deployment().configDefault("aw_tra_bk") : own);
}

// Accepts absolute http and https links only. "example.com/page" has no scheme and is refused, as
// is "mailto:" or an https link with an empty host.
bool ConfigProviderExtension::isWebLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && !url.host().isEmpty();
}
