#include "data/config/config_provider_extension.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_lookup.h"
#include "kit/config/w_config_provider.h"
#include "kit/w_i18n.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

const char* const kSummaryShareTemplatePath = "/notes/{share_id}/summary?note_id={note_id}";

// Account creation times come as ISO-8601: a date alone, or date and time joined by
// "T" or a blank, with optional fraction and zone. Without a zone the time is local.
std::optional<qint64> parseIsoMs(QString text)
{
    text = text.trimmed();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toMSecsSinceEpoch();
}

QString repeated(const QString& piece, int times)
{
    // A piece of another length would give a salt or IV of the wrong size.
    return piece.size() == 4 ? piece.repeated(times) : QString();
}

} // namespace

ConfigEnvironment& ConfigEnvironment::global()
{
    static ConfigEnvironment environment;
    return environment;
}

ConfigProviderExtension::ConfigProviderExtension(ConfigSource source, std::optional<ConfigEnvironment> environment)
    : m_source(std::move(source))
    , m_environment(std::move(environment))
{ }

ConfigProviderExtension::ConfigProviderExtension(
    const ordered_json& config, std::optional<ConfigEnvironment> environment)
    : ConfigProviderExtension([&config]() -> const ordered_json& { return config; }, std::move(environment))
{ }

ConfigProviderExtension ConfigProviderExtension::inForce()
{
    return ConfigProviderExtension([]() -> const ordered_json& {
        static const ordered_json empty = ordered_json::object();
        const WConfigProvider* holder = WConfigProvider::find();
        return holder ? holder->config() : empty;
    });
}

const ordered_json& ConfigProviderExtension::config() const
{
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

QString ConfigProviderExtension::underWebHost(const char* path) const
{
    return deployment().webHost() + QString::fromUtf8(path);
}

QString ConfigProviderExtension::linkText(const char* key, const char* path) const
{
    return configGetOptionalText(config(), key).value_or(underWebHost(path));
}

QString ConfigProviderExtension::deploymentDefault(const char* key) const
{
    return configGetOptionalText(config(), key).value_or(deployment().configDefault(key));
}

QString ConfigProviderExtension::salt(const char* key) const
{
    return configGetOptionalText(config(), key).value_or(repeated(deployment().saltPiece(), 8));
}

QString ConfigProviderExtension::iv(const char* key) const
{
    return configGetOptionalText(config(), key).value_or(repeated(deployment().ivPiece(), 4));
}

// Chat and streamed answers.
qint64 ConfigProviderExtension::wsTimeout() const
{
    return configGetInt(config(), "ws_timeout", 60000);
}
qint64 ConfigProviderExtension::maxHistory() const
{
    return configGetInt(config(), "max_history", 0);
}
qint64 ConfigProviderExtension::maxPromptLength() const
{
    return configGetInt(config(), "max_prompt_length", 1000);
}
qint64 ConfigProviderExtension::forceStopDelay() const
{
    return configGetInt(config(), "stop_delay", 8000);
}
bool ConfigProviderExtension::forceStopEnabled() const
{
    return configGetBool(config(), "force_stop_enabled", true);
}
bool ConfigProviderExtension::useStreamV2() const
{
    return configGetBool(config(), "use_stream_v2", true);
}

// Recording, live transcription and phone calls.
qint64 ConfigProviderExtension::minDurationInSec() const
{
    return configGetInt(config(), "min_duration_in_sec", 2);
}
qint64 ConfigProviderExtension::autoFinishNotebookMs() const
{
    return configGetInt(config(), "auto_finish_notebook_ms", 150000);
}
bool ConfigProviderExtension::autoStopAfterPause() const
{
    return configGetBool(config(), "auto_stop_after_pause", true);
}
qint64 ConfigProviderExtension::audioInterruptResumeMs() const
{
    return configGetInt(config(), "audio_interrupt_resume_ms", 30000);
}
qint64 ConfigProviderExtension::waitTranslateMsBeforeStop() const
{
    return configGetInt(config(), "wait_translate_ms_before_stop", 3000);
}
qint64 ConfigProviderExtension::transcriptNetworkErrorRefreshMs() const
{
    return configGetInt(config(), "transcript_network_error_refresh_ms", 5000);
}
qint64 ConfigProviderExtension::noTranscriptDelayMs() const
{
    return configGetInt(config(), "no_transcript_delay_ms", 10000);
}
bool ConfigProviderExtension::useMixWithOthers() const
{
    return configGetBool(config(), "use_mix_with_others2", false);
}
double ConfigProviderExtension::emitStateInterval() const
{
    return configGetReal(config(), "emit_state_interval", 0.11);
}
bool ConfigProviderExtension::checkInputChannel() const
{
    return configGetBool(config(), "check_input_channel", true);
}
std::optional<double> ConfigProviderExtension::preferredSampleRate() const
{
    return configGetOptionalReal(config(), "preferred_sample_rate");
}
bool ConfigProviderExtension::useGoogleTranscribe() const
{
    return configGetBool(config(), "use_google_transcribe_v2", false);
}
bool ConfigProviderExtension::assemblyTranscriptEnabled() const
{
    return configGetBool(config(), "assembly_transcript_enabled", true);
}
QStringList ConfigProviderExtension::assemblyLanguageSupportList() const
{
    static const QStringList tags {
        QStringLiteral("en-US"),
        QStringLiteral("en-GB"),
        QStringLiteral("en"),
        QStringLiteral("es-ES"),
        QStringLiteral("es"),
        QStringLiteral("fr-FR"),
        QStringLiteral("fr"),
        QStringLiteral("de-DE"),
        QStringLiteral("de"),
        QStringLiteral("it-IT"),
        QStringLiteral("it"),
        QStringLiteral("pt-PT"),
        QStringLiteral("pt"),
        QStringLiteral("pt-BR"),
    };
    return configGetTextList(config(), "assembly_language_support_list", tags);
}
qint64 ConfigProviderExtension::maxPremiumAudioDuration() const
{
    return configGetInt(config(), "max_premium_audio_duration", 7200);
}
qint64 ConfigProviderExtension::updateLiveTranscriptIntervalMs() const
{
    return configGetInt(config(), "update_live_transcript_interval_ms", 5000);
}
qint64 ConfigProviderExtension::phoneCallNotebookRefreshIntervalMs() const
{
    return configGetInt(config(), "phone_call_notebook_refresh_interval_ms", 5000);
}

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
    const bool inUnitedStates
        = region.toUpper() == QLatin1String("US") || country.toLower().startsWith(QLatin1String("us"));
    return configGetBool(config(), "show_phone_call_feature", inUnitedStates);
}

// Sources, transcription jobs and audio conversion.
qint64 ConfigProviderExtension::textSourceMaxLengthV2() const
{
    return configGetInt(config(), "text_source_max_length_v2", 100000);
}
qint64 ConfigProviderExtension::textSourceMaxLength() const
{
    return configGetInt(config(), "text_source_max_length", 100000);
}
qint64 ConfigProviderExtension::maxPdfSizeInKb() const
{
    return configGetInt(config(), "max_pdf_size_in_kb", 102400);
}
qint64 ConfigProviderExtension::maxUploadedPdfSizeInKb() const
{
    return configGetInt(config(), "max_uploaded_pdf_size_in_kb", 35840);
}
qint64 ConfigProviderExtension::maxPdfPage() const
{
    return configGetInt(config(), "max_pdf_page", 800);
}
qint64 ConfigProviderExtension::maxPdfCacheContentLength() const
{
    return configGetInt(config(), "max_pdf_cache_content_length", 30000);
}
qint64 ConfigProviderExtension::imageCompressionQuality() const
{
    return configGetInt(config(), "image_compression_quality", 92);
}
qint64 ConfigProviderExtension::sourceMaxImage() const
{
    return configGetInt(config(), "source_max_image", 10);
}
qint64 ConfigProviderExtension::compressAudioNumChannels() const
{
    return configGetInt(config(), "compress_audio_num_channels", 1);
}
qint64 ConfigProviderExtension::compressAudioSampleRate() const
{
    return configGetInt(config(), "compress_audio_sample_rate", 16000);
}
qint64 ConfigProviderExtension::compressAudioBitRate() const
{
    return configGetInt(config(), "compress_audio_bit_rate", 16);
}
qint64 ConfigProviderExtension::compressUploadedAudioNumChannels() const
{
    return configGetInt(config(), "compress_uploaded_audio_num_channels", 1);
}
qint64 ConfigProviderExtension::compressUploadedAudioSampleRate() const
{
    return configGetInt(config(), "compress_uploaded_audio_sample_rate", 16000);
}
qint64 ConfigProviderExtension::compressUploadedAudioBitRate() const
{
    return configGetInt(config(), "compress_uploaded_audio_bit_rate", 16);
}
qint64 ConfigProviderExtension::maxPremiumUploadAudioDuration() const
{
    return configGetInt(config(), "max_premium_upload_audio_duration", 10800);
}
qint64 ConfigProviderExtension::maxUploadAudioSizePremium() const
{
    return configGetInt(config(), "max_upload_audio_size_premium", 157286400);
}
qint64 ConfigProviderExtension::maxUploadedQueueSize() const
{
    return configGetInt(config(), "max_uploaded_queue_size", 20);
}
bool ConfigProviderExtension::autoRefreshTranscript() const
{
    return configGetBool(config(), "auto_refresh_transcript", true);
}
qint64 ConfigProviderExtension::refreshTranscriptIntervalMs() const
{
    return configGetInt(config(), "refresh_transcript_interval_ms", 4000);
}
qint64 ConfigProviderExtension::refreshTranscriptMaxRetry() const
{
    return configGetInt(config(), "refresh_transcript_max_retry", 25);
}
qint64 ConfigProviderExtension::queueDelay() const
{
    return configGetInt(config(), "queue_delay", 10000);
}
qint64 ConfigProviderExtension::syncDelay() const
{
    return configGetInt(config(), "sync_delay_3", 10000);
}
qint64 ConfigProviderExtension::continuousSentenceThreshold() const
{
    return configGetInt(config(), "continuous_sentence_threshold", 10);
}
bool ConfigProviderExtension::enableFetchYoutubeFromRemote() const
{
    return configGetBool(config(), "enable_fetch_youtube_from_remote", true);
}
bool ConfigProviderExtension::fetchYoutubeTranscriptFromRemote() const
{
    return configGetBool(config(), "fetch_youtube_transcript_from_remote", true);
}
bool ConfigProviderExtension::useRemoteWebsiteSummary() const
{
    return configGetBool(config(), "use_remote_website_summary", true);
}
std::optional<QStringList> ConfigProviderExtension::ffmpegPcmM4aTemplate() const
{
    QStringList arguments = configGetTextList(config(), "ffmpeg_pcm_m4a_template", {});
    return arguments.isEmpty() ? std::nullopt : std::optional(std::move(arguments));
}
std::optional<QStringList> ConfigProviderExtension::ffmpegM4aTemplate() const
{
    QStringList arguments = configGetTextList(config(), "ffmpeg_m4a_template2", {});
    return arguments.isEmpty() ? std::nullopt : std::optional(std::move(arguments));
}

// Notes and outputs.
qint64 ConfigProviderExtension::maxNoteAnswerLength() const
{
    return configGetInt(config(), "max_note_answer_length", 60000);
}
qint64 ConfigProviderExtension::minPdfContentLength() const
{
    return configGetInt(config(), "min_pdf_content_length", 8000);
}
qint64 ConfigProviderExtension::maxPdfContentLength() const
{
    return configGetInt(config(), "max_pdf_content_length", 10485760);
}
qint64 ConfigProviderExtension::noteMaxLength() const
{
    return configGetInt(config(), "note_max_length", 10000);
}
bool ConfigProviderExtension::useMarkdownEditor() const
{
    return configGetBool(config(), "use_markdown_editor", false);
}
QString ConfigProviderExtension::copyHeader() const
{
    return configGetOptionalText(config(), "copy_header")
        .value_or(wTr(Msg::extensionsConfigProviderCopyHeader));
}
bool ConfigProviderExtension::removeMarkdownCodeBlock() const
{
    return configGetBool(config(), "remove_markdown_code_block", true);
}
qint64 ConfigProviderExtension::maxQuizCount() const
{
    return configGetInt(config(), "max_quiz_count", 112);
}
qint64 ConfigProviderExtension::minPublishContentLength() const
{
    return configGetInt(config(), "min_publish_content_length", 500);
}
qint64 ConfigProviderExtension::brainrotRefreshIntervalMs() const
{
    return configGetInt(config(), "brainrot_refresh_interval_ms", 10000);
}
qint64 ConfigProviderExtension::podcastRefreshIntervalMs() const
{
    return configGetInt(config(), "podcast_refresh_interval_ms", 10000);
}
qint64 ConfigProviderExtension::generateSnippetDuration() const
{
    return configGetInt(config(), "generate_snippet_duration", 20000);
}
bool ConfigProviderExtension::removeBackupFileWhenOk() const
{
    return configGetBool(config(), "remove_backup_file_when_ok", true);
}

// Share links and web pages.
QString ConfigProviderExtension::notebookShareLinkTemplate() const
{
    return linkText("notebook_share_template", "/notes/{share_id}?from=app");
}

ordered_json ConfigProviderExtension::notebookNoteShareTemplates() const
{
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

QString ConfigProviderExtension::notebookBrainrotShareLinkTemplate() const
{
    return linkText("notebook_brainrot_share_template", "/note/brainrot/{share_id}/{note_id}");
}
QString ConfigProviderExtension::notebookLiveTranscriptShareLinkTemplate() const
{
    return linkText("notebook_live_transcript_share_template", "/live-transcript/{share_id}?from=app");
}
QString ConfigProviderExtension::publishPostShareLinkTemplate() const
{
    return linkText("publish_post_share_link_template", "/p/{slug}/{share_id}?from=app");
}
QString ConfigProviderExtension::publishPostDraftLinkTemplate() const
{
    return linkText("publish_post_draft_link_template", "/publish-private/manage/{share_id}?from=app");
}
QString ConfigProviderExtension::publishProfileShareLinkTemplate() const
{
    return linkText("publish_profile_share_link_template", "/p/{slug}?from=app");
}
QString ConfigProviderExtension::macosAppleLoginUrl() const
{
    return linkText("macos_apple_login_url", "/login/macos?method=apple");
}
QString ConfigProviderExtension::forgotPasswordUrl() const
{
    return linkText("forgot_password_url", "/login/email/reset?from=app&lang={lang}&platform={platform}");
}
QString ConfigProviderExtension::verifyEmailUrl() const
{
    return linkText("verify_email_url",
        "/login/email/register/verify?from=app&lang={lang}&platform={platform}"
        "&device_code={device_code}&region={region}");
}
QString ConfigProviderExtension::signUpUrl() const
{
    return linkText("sign_up_url",
        "/login/email/register?from=app&lang={lang}&platform={platform}"
        "&device_code={device_code}&region={region}");
}
QString ConfigProviderExtension::discordUrl() const
{
    return deploymentDefault("discord_url");
}
QString ConfigProviderExtension::xUrl() const
{
    return deploymentDefault("x_url");
}
QString ConfigProviderExtension::websiteUrl() const
{
    return linkText("website_url", "/app?utm_source=app&utm_medium=qelt&utm_campaign=web");
}

// Start-up, reviews, deep links and consent.
bool ConfigProviderExtension::enableFirebase() const
{
    return configGetBool(config(), "enable_firebase", true);
}
bool ConfigProviderExtension::enabledSkan() const
{
    return configGetBool(config(), "enabled_skan", true);
}
bool ConfigProviderExtension::checkUserLanguage() const
{
    return configGetBool(config(), "check_user_language", true);
}
qint64 ConfigProviderExtension::firstReviewDelayMs() const
{
    return configGetInt(config(), "first_review_delay_ms", 8000);
}
QList<qint64> ConfigProviderExtension::showBuiltinReviewDialogProcessCount() const
{
    return configGetIntList(config(), "show_builtin_review_dialog_process_count", { 9, 50 });
}
QList<qint64> ConfigProviderExtension::showCustomizedReviewDialogOnProcessCount() const
{
    return configGetIntList(config(), "show_customized_review_dialog_on_process_count", { 3 });
}
QStringList ConfigProviderExtension::universalLinkWhiteListPrefix() const
{
    return configGetTextList(config(), "universal_link_white_list_prefix2", {});
}

QCoro::Task<bool> ConfigProviderExtension::showDataSafetyDialog() const
{
    const ConfigEnvironment& env = environment();
    const ConfigUserState state = env.userState ? env.userState() : ConfigUserState {};
    const std::optional<ConfigUser>& user = state.user;

    // The consent dialog stores its answer under the key formed the same way.
    QString uid = QStringLiteral("null");
    if (state.holderMounted)
        uid = user && user->id ? QString::number(*user->id) : QStringLiteral("-1");
    std::optional<QString> accepted;
    if (env.preferenceText) {
        try {
            accepted = env.preferenceText(QStringLiteral("data_safety_accepted_") + uid);
        } catch (...) {
            accepted.reset();
        }
    }

    bool show = false;
    if (accepted != QStringLiteral("1")) {
        std::optional<qint64> createdMs;
        if (state.holderMounted && user && user->createdTime)
            createdMs = parseIsoMs(*user->createdTime);
        const qint64 accountMs = createdMs.value_or(env.nowMs ? env.nowMs() : QDateTime::currentMSecsSinceEpoch());
        show = accountMs > kDataSafetyCutoffMs;
    }
    co_return configGetBool(config(), "show_data_safety_dialog", show);
}

// Cloud-account and service credentials.
QString ConfigProviderExtension::awsS3ReadAndWriteBucket() const
{
    return deploymentDefault("aw_rw_bk");
}
QString ConfigProviderExtension::awsS3ReadAndWritePk() const
{
    return deploymentDefault("aw_rw_pk");
}
QString ConfigProviderExtension::awsS3ReadAndWriteSk() const
{
    return deploymentDefault("aw_rw_sk");
}
QString ConfigProviderExtension::awsS3ReadAndWriteSalt() const
{
    return salt("aw_rw_salt");
}
QString ConfigProviderExtension::awsS3ReadAndWriteIV() const
{
    return iv("aw_rw_iv");
}
QString ConfigProviderExtension::awsS3ReadBucket() const
{
    // The read-only account shares the transcription account's bucket unless told otherwise.
    const QString own = deployment().configDefault("aw_r_bk");
    return configGetOptionalText(config(), "aw_r_bk")
        .value_or(own.isEmpty() ? deployment().configDefault("aw_tra_bk") : own);
}
QString ConfigProviderExtension::awsS3ReadPk() const
{
    return deploymentDefault("aw_r_pk");
}
QString ConfigProviderExtension::awsS3ReadSk() const
{
    return deploymentDefault("aw_r_sk");
}
QString ConfigProviderExtension::awsS3ReadSalt() const
{
    return salt("aw_r_salt");
}
QString ConfigProviderExtension::awsS3ReadIV() const
{
    return iv("aw_r_iv");
}
QString ConfigProviderExtension::awsTranscribeS3Bucket() const
{
    return deploymentDefault("aw_tra_bk");
}
QString ConfigProviderExtension::awsTranscribePk() const
{
    return deploymentDefault("aw_tra_pk");
}
QString ConfigProviderExtension::awsTranscribeSk() const
{
    return deploymentDefault("aw_tra_sk");
}
QString ConfigProviderExtension::awsTranscribeSalt() const
{
    return salt("aw_tra_salt");
}
QString ConfigProviderExtension::awsTranscribeIV() const
{
    return iv("aw_tra_iv");
}
QString ConfigProviderExtension::googleCredential() const
{
    return deploymentDefault("google_credential");
}
QString ConfigProviderExtension::googleCredentialSalt() const
{
    return salt("google_credential_salt");
}
QString ConfigProviderExtension::googleCredentialIV() const
{
    return iv("google_credential_iv");
}
QString ConfigProviderExtension::googleBucketCredential() const
{
    return deploymentDefault("google_bucket_credential");
}
QString ConfigProviderExtension::googleBucketCredentialSalt() const
{
    return salt("google_bucket_credential_salt");
}
QString ConfigProviderExtension::googleBucketCredentialIV() const
{
    return iv("google_bucket_credential_iv");
}
