#pragma once

#include "data/config/config_keys.h"
#include "data/config/deployment_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

// The signed-in user as the computed defaults see it.
struct ConfigUser {
    std::optional<qint64> id;
    std::optional<QString> region;
    // ISO-8601 text as the server sends it.
    std::optional<QString> createdTime;
};

struct ConfigUserState {
    // False when no user state holder is mounted.
    bool holderMounted = false;
    std::optional<ConfigUser> user;
};

// What the computed defaults need from the rest of the application. An unset hook
// means: no user holder mounted, an empty device country, no stored preference,
// the system clock. Start-up fills `global()`; tests pass their own.
struct ConfigEnvironment {
    std::function<ConfigUserState()> userState;
    // Region code of the device locale (the device record's `country`).
    std::function<QString()> deviceCountry;
    // A text preference; may throw, which counts as no value.
    std::function<std::optional<QString>(const QString& key)> preferenceText;
    std::function<qint64()> nowMs;
    // Null: DeploymentSettings::instance().
    const DeploymentSettings* deployment = nullptr;

    static ConfigEnvironment& global();
};

// The typed getters of every remote-configuration key of the application. Each read
// looks at the configuration in force at that moment and falls back to the key's
// default when the key is missing or holds a value of another kind; none throws.
class ConfigProviderExtension {
public:
    using ConfigSource = std::function<const nlohmann::ordered_json&()>;

    // `source` yields the provider's current configuration object at each read.
    explicit ConfigProviderExtension(ConfigSource source, std::optional<ConfigEnvironment> environment = {});
    // Reads `config` directly; it must outlive this object.
    explicit ConfigProviderExtension(
        const nlohmann::ordered_json& config, std::optional<ConfigEnvironment> environment = {});
    // Reads the mounted configuration holder's configuration at each read; the built-in defaults
    // while none is mounted.
    static ConfigProviderExtension inForce();

    // One getter per row of the key table (config_keys.h), e.g. `qint64 wsTimeout() const`.
#define OSTREL_CONFIG_GETTER(kind, getter, key, ...) ConfigKind::kind::Value getter() const;
    OSTREL_CONFIG_KEYS(OSTREL_CONFIG_GETTER)
#undef OSTREL_CONFIG_GETTER

    // Keys with rules of their own.
    // Default: true for a user in the United States (user region "US", or a device
    // locale country beginning with "us").
    bool showPhoneCallFeature() const;
    // Default: the translated message "extensions.config_provider.copy_header".
    QString copyHeader() const;
    // Note type -> share-link template; the defaults stand under the deployment's web host.
    nlohmann::ordered_json notebookNoteShareTemplates() const;
    // The template of one note type; the summary template when the map lacks it.
    QString getNotebookNoteShareTemplate(const QString& type) const;
    // Default: true for an account created after the data-processing notice came in,
    // unless the user has accepted it; a configured value overrides both.
    QCoro::Task<bool> showDataSafetyDialog() const;
    // The preference that holds "1" once the user of `state` accepted that notice:
    // "data_safety_accepted_" and the user's id; -1 for a holder without a user or id, "null"
    // without a holder. The dialog writes and this check reads the one key.
    static QString dataSafetyAcceptanceKey(const ConfigUserState& state);
    // Default: the deployment's read-only bucket, else the transcription account's bucket.
    QString awsS3ReadBucket() const;

    // True for a link a browser can open elsewhere: http or https with a host. A link default
    // under a deployment without a web host is a bare path, which is not.
    static bool isWebLink(const QString& link);

    // The moment after which a new account is asked for data-processing consent
    // (13 March 2026, 16:00 UTC).
    static constexpr qint64 kDataSafetyCutoffMs = 1773417600000;

private:
    const nlohmann::ordered_json& config() const;
    const ConfigEnvironment& environment() const;
    const DeploymentSettings& deployment() const;
    QString underWebHost(const char* path) const;
    // The read of one kind of key in the key table.
    template <class Kind> typename Kind::Value read(const char* key, const typename Kind::Default& fallback) const;

    ConfigSource m_source;
    std::optional<ConfigEnvironment> m_environment;
};
