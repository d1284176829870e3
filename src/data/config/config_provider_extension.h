#pragma once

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

    // Chat and streamed answers.
    qint64 wsTimeout() const;
    qint64 maxHistory() const;
    qint64 maxPromptLength() const;
    qint64 forceStopDelay() const;
    bool forceStopEnabled() const;
    bool useStreamV2() const;

    // Recording, live transcription and phone calls.
    qint64 minDurationInSec() const;
    qint64 autoFinishNotebookMs() const;
    bool autoStopAfterPause() const;
    qint64 audioInterruptResumeMs() const;
    qint64 waitTranslateMsBeforeStop() const;
    qint64 transcriptNetworkErrorRefreshMs() const;
    qint64 noTranscriptDelayMs() const;
    bool useMixWithOthers() const;
    double emitStateInterval() const;
    bool checkInputChannel() const;
    std::optional<double> preferredSampleRate() const;
    bool useGoogleTranscribe() const;
    bool assemblyTranscriptEnabled() const;
    QStringList assemblyLanguageSupportList() const;
    qint64 maxPremiumAudioDuration() const;
    qint64 updateLiveTranscriptIntervalMs() const;
    qint64 phoneCallNotebookRefreshIntervalMs() const;
    // Default: true for a user in the United States (user region "US", or a device
    // locale country beginning with "us").
    bool showPhoneCallFeature() const;

    // Sources, transcription jobs and audio conversion.
    qint64 textSourceMaxLengthV2() const;
    qint64 textSourceMaxLength() const;
    qint64 maxPdfSizeInKb() const;
    qint64 maxUploadedPdfSizeInKb() const;
    qint64 maxPdfPage() const;
    qint64 maxPdfCacheContentLength() const;
    qint64 imageCompressionQuality() const;
    qint64 sourceMaxImage() const;
    qint64 compressAudioNumChannels() const;
    qint64 compressAudioSampleRate() const;
    qint64 compressAudioBitRate() const;
    qint64 compressUploadedAudioNumChannels() const;
    qint64 compressUploadedAudioSampleRate() const;
    qint64 compressUploadedAudioBitRate() const;
    qint64 maxPremiumUploadAudioDuration() const;
    qint64 maxUploadAudioSizePremium() const;
    qint64 maxUploadedQueueSize() const;
    bool autoRefreshTranscript() const;
    qint64 refreshTranscriptIntervalMs() const;
    qint64 refreshTranscriptMaxRetry() const;
    qint64 queueDelay() const;
    qint64 syncDelay() const;
    qint64 continuousSentenceThreshold() const;
    bool enableFetchYoutubeFromRemote() const;
    bool fetchYoutubeTranscriptFromRemote() const;
    bool useRemoteWebsiteSummary() const;
    // Argument lists with {src}, {dest} (and {encoder}); none when empty, so the
    // caller falls back to its own list.
    std::optional<QStringList> ffmpegPcmM4aTemplate() const;
    std::optional<QStringList> ffmpegM4aTemplate() const;

    // Notes and outputs.
    qint64 maxNoteAnswerLength() const;
    qint64 minPdfContentLength() const;
    qint64 maxPdfContentLength() const;
    qint64 noteMaxLength() const;
    bool useMarkdownEditor() const;
    // Default: the translated message "extensions.config_provider.copy_header".
    QString copyHeader() const;
    bool removeMarkdownCodeBlock() const;
    qint64 maxQuizCount() const;
    qint64 minPublishContentLength() const;
    qint64 brainrotRefreshIntervalMs() const;
    qint64 podcastRefreshIntervalMs() const;
    qint64 generateSnippetDuration() const;
    bool removeBackupFileWhenOk() const;

    // Share links and web pages (defaults stand under the deployment's web host).
    QString notebookShareLinkTemplate() const;
    // Note type -> share-link template.
    nlohmann::ordered_json notebookNoteShareTemplates() const;
    // The template of one note type; the summary template when the map lacks it.
    QString getNotebookNoteShareTemplate(const QString& type) const;
    QString notebookBrainrotShareLinkTemplate() const;
    QString notebookLiveTranscriptShareLinkTemplate() const;
    QString publishPostShareLinkTemplate() const;
    QString publishPostDraftLinkTemplate() const;
    QString publishProfileShareLinkTemplate() const;
    QString macosAppleLoginUrl() const;
    QString forgotPasswordUrl() const;
    QString verifyEmailUrl() const;
    QString signUpUrl() const;
    QString discordUrl() const;
    QString xUrl() const;
    QString websiteUrl() const;

    // Start-up, reviews, deep links and consent.
    bool enableFirebase() const;
    bool enabledSkan() const;
    bool checkUserLanguage() const;
    qint64 firstReviewDelayMs() const;
    QList<qint64> showBuiltinReviewDialogProcessCount() const;
    QList<qint64> showCustomizedReviewDialogOnProcessCount() const;
    QStringList universalLinkWhiteListPrefix() const;
    // Default: true for an account created after the data-processing notice came in,
    // unless the user has accepted it; a configured value overrides both.
    QCoro::Task<bool> showDataSafetyDialog() const;

    // Cloud-account and service credentials. Defaults come from the deployment.
    QString awsS3ReadAndWriteBucket() const;
    QString awsS3ReadAndWritePk() const;
    QString awsS3ReadAndWriteSk() const;
    QString awsS3ReadAndWriteSalt() const;
    QString awsS3ReadAndWriteIV() const;
    QString awsS3ReadBucket() const;
    QString awsS3ReadPk() const;
    QString awsS3ReadSk() const;
    QString awsS3ReadSalt() const;
    QString awsS3ReadIV() const;
    QString awsTranscribeS3Bucket() const;
    QString awsTranscribePk() const;
    QString awsTranscribeSk() const;
    QString awsTranscribeSalt() const;
    QString awsTranscribeIV() const;
    QString googleCredential() const;
    QString googleCredentialSalt() const;
    QString googleCredentialIV() const;
    QString googleBucketCredential() const;
    QString googleBucketCredentialSalt() const;
    QString googleBucketCredentialIV() const;

    // The moment after which a new account is asked for data-processing consent
    // (13 March 2026, 16:00 UTC).
    static constexpr qint64 kDataSafetyCutoffMs = 1773417600000;

private:
    const nlohmann::ordered_json& config() const;
    const ConfigEnvironment& environment() const;
    const DeploymentSettings& deployment() const;
    QString underWebHost(const char* path) const;
    QString linkText(const char* key, const char* path) const;
    QString deploymentDefault(const char* key) const;
    QString salt(const char* key) const;
    QString iv(const char* key) const;

    ConfigSource m_source;
    std::optional<ConfigEnvironment> m_environment;
};
