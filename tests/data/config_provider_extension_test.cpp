#include "data/catalog/data_resources.h"
#include "data/config/config_provider_extension.h"
#include "kit/i18n_fixture.h"
#include "kit/w_i18n.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using nlohmann::ordered_json;
using C = ConfigProviderExtension;

namespace {

enum class Kind { Int, Real, OptionalReal, Bool, Text, TextList, OptionalTextList, IntList, Map };

ordered_json toJson(const QString& text)
{
    return text.toStdString();
}
ordered_json toJson(const QStringList& texts)
{
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}
ordered_json toJson(const QList<qint64>& numbers)
{
    ordered_json list = ordered_json::array();
    for (qint64 number : numbers)
        list.push_back(number);
    return list;
}
template <typename T> ordered_json toJson(const std::optional<T>& value)
{
    return value ? toJson(*value) : ordered_json();
}
ordered_json toJson(const std::optional<double>& value)
{
    return value ? ordered_json(*value) : ordered_json();
}

struct KeyCase {
    const char* key;
    Kind kind;
    ordered_json defaultValue;
    std::function<ordered_json(const C&)> read;
};

#define GET(getter) [](const C& c) -> ordered_json { return c.getter(); }
#define GET_JSON(getter) [](const C& c) -> ordered_json { return toJson(c.getter()); }

const QString kHost = QStringLiteral("https://web.test");

std::string site(const char* path)
{
    return (kHost + QString::fromLatin1(path)).toStdString();
}

// Every plain key with its kind and built-in default, the deployment's web host and
// credentials being those of testDeployment().
const std::vector<KeyCase>& keyTable()
{
    static const std::vector<KeyCase> table {
        // Chat and streamed answers.
        { "ws_timeout", Kind::Int, 60000, GET(wsTimeout) },
        { "max_history", Kind::Int, 0, GET(maxHistory) },
        { "max_prompt_length", Kind::Int, 1000, GET(maxPromptLength) },
        { "stop_delay", Kind::Int, 8000, GET(forceStopDelay) },
        { "force_stop_enabled", Kind::Bool, true, GET(forceStopEnabled) },
        { "use_stream_v2", Kind::Bool, true, GET(useStreamV2) },
        // Recording, live transcription and phone calls.
        { "min_duration_in_sec", Kind::Int, 2, GET(minDurationInSec) },
        { "auto_finish_notebook_ms", Kind::Int, 150000, GET(autoFinishNotebookMs) },
        { "auto_stop_after_pause", Kind::Bool, true, GET(autoStopAfterPause) },
        { "audio_interrupt_resume_ms", Kind::Int, 30000, GET(audioInterruptResumeMs) },
        { "wait_translate_ms_before_stop", Kind::Int, 3000, GET(waitTranslateMsBeforeStop) },
        { "transcript_network_error_refresh_ms", Kind::Int, 5000, GET(transcriptNetworkErrorRefreshMs) },
        { "no_transcript_delay_ms", Kind::Int, 10000, GET(noTranscriptDelayMs) },
        { "use_mix_with_others2", Kind::Bool, false, GET(useMixWithOthers) },
        { "emit_state_interval", Kind::Real, 0.11, GET(emitStateInterval) },
        { "check_input_channel", Kind::Bool, true, GET(checkInputChannel) },
        { "preferred_sample_rate", Kind::OptionalReal, nullptr, GET_JSON(preferredSampleRate) },
        { "use_google_transcribe_v2", Kind::Bool, false, GET(useGoogleTranscribe) },
        { "assembly_transcript_enabled", Kind::Bool, true, GET(assemblyTranscriptEnabled) },
        { "assembly_language_support_list", Kind::TextList,
            { "en-US", "en-GB", "en", "es-ES", "es", "fr-FR", "fr", "de-DE", "de", "it-IT", "it", "pt-PT", "pt",
                "pt-BR" },
            GET_JSON(assemblyLanguageSupportList) },
        { "max_premium_audio_duration", Kind::Int, 7200, GET(maxPremiumAudioDuration) },
        { "update_live_transcript_interval_ms", Kind::Int, 5000, GET(updateLiveTranscriptIntervalMs) },
        { "phone_call_notebook_refresh_interval_ms", Kind::Int, 5000, GET(phoneCallNotebookRefreshIntervalMs) },
        // Sources, transcription jobs and audio conversion.
        { "text_source_max_length_v2", Kind::Int, 100000, GET(textSourceMaxLengthV2) },
        { "text_source_max_length", Kind::Int, 100000, GET(textSourceMaxLength) },
        { "max_pdf_size_in_kb", Kind::Int, 102400, GET(maxPdfSizeInKb) },
        { "max_uploaded_pdf_size_in_kb", Kind::Int, 35840, GET(maxUploadedPdfSizeInKb) },
        { "max_pdf_page", Kind::Int, 800, GET(maxPdfPage) },
        { "max_pdf_cache_content_length", Kind::Int, 30000, GET(maxPdfCacheContentLength) },
        { "image_compression_quality", Kind::Int, 92, GET(imageCompressionQuality) },
        { "source_max_image", Kind::Int, 10, GET(sourceMaxImage) },
        { "compress_audio_num_channels", Kind::Int, 1, GET(compressAudioNumChannels) },
        { "compress_audio_sample_rate", Kind::Int, 16000, GET(compressAudioSampleRate) },
        { "compress_audio_bit_rate", Kind::Int, 16, GET(compressAudioBitRate) },
        { "compress_uploaded_audio_num_channels", Kind::Int, 1, GET(compressUploadedAudioNumChannels) },
        { "compress_uploaded_audio_sample_rate", Kind::Int, 16000, GET(compressUploadedAudioSampleRate) },
        { "compress_uploaded_audio_bit_rate", Kind::Int, 16, GET(compressUploadedAudioBitRate) },
        { "max_premium_upload_audio_duration", Kind::Int, 10800, GET(maxPremiumUploadAudioDuration) },
        { "max_upload_audio_size_premium", Kind::Int, 157286400, GET(maxUploadAudioSizePremium) },
        { "max_uploaded_queue_size", Kind::Int, 20, GET(maxUploadedQueueSize) },
        { "auto_refresh_transcript", Kind::Bool, true, GET(autoRefreshTranscript) },
        { "refresh_transcript_interval_ms", Kind::Int, 4000, GET(refreshTranscriptIntervalMs) },
        { "refresh_transcript_max_retry", Kind::Int, 25, GET(refreshTranscriptMaxRetry) },
        { "queue_delay", Kind::Int, 10000, GET(queueDelay) },
        { "sync_delay_3", Kind::Int, 10000, GET(syncDelay) },
        { "continuous_sentence_threshold", Kind::Int, 10, GET(continuousSentenceThreshold) },
        { "enable_fetch_youtube_from_remote", Kind::Bool, true, GET(enableFetchYoutubeFromRemote) },
        { "fetch_youtube_transcript_from_remote", Kind::Bool, true, GET(fetchYoutubeTranscriptFromRemote) },
        { "use_remote_website_summary", Kind::Bool, true, GET(useRemoteWebsiteSummary) },
        { "ffmpeg_pcm_m4a_template", Kind::OptionalTextList, nullptr, GET_JSON(ffmpegPcmM4aTemplate) },
        { "ffmpeg_m4a_template2", Kind::OptionalTextList, nullptr, GET_JSON(ffmpegM4aTemplate) },
        // Notes and outputs.
        { "max_note_answer_length", Kind::Int, 60000, GET(maxNoteAnswerLength) },
        { "min_pdf_content_length", Kind::Int, 8000, GET(minPdfContentLength) },
        { "max_pdf_content_length", Kind::Int, 10485760, GET(maxPdfContentLength) },
        { "note_max_length", Kind::Int, 10000, GET(noteMaxLength) },
        { "use_markdown_editor", Kind::Bool, false, GET(useMarkdownEditor) },
        { "remove_markdown_code_block", Kind::Bool, true, GET(removeMarkdownCodeBlock) },
        { "max_quiz_count", Kind::Int, 112, GET(maxQuizCount) },
        { "min_publish_content_length", Kind::Int, 500, GET(minPublishContentLength) },
        { "brainrot_refresh_interval_ms", Kind::Int, 10000, GET(brainrotRefreshIntervalMs) },
        { "podcast_refresh_interval_ms", Kind::Int, 10000, GET(podcastRefreshIntervalMs) },
        { "generate_snippet_duration", Kind::Int, 20000, GET(generateSnippetDuration) },
        { "remove_backup_file_when_ok", Kind::Bool, true, GET(removeBackupFileWhenOk) },
        // Share links and web pages.
        { "notebook_share_template", Kind::Text, site("/notes/{share_id}?from=app"),
            GET_JSON(notebookShareLinkTemplate) },
        { "notebook_note_share_templates", Kind::Map,
            {
                { "podcast", site("/notes/{share_id}/audio_overview?note_id={note_id}") },
                { "brainrot", site("/notes/{share_id}/brainrot?note_id={note_id}") },
                { "todo", site("/notes/{share_id}/todo?note_id={note_id}") },
                { "quiz", site("/notes/{share_id}/quiz?note_id={note_id}") },
                { "flash", site("/notes/{share_id}/flash?note_id={note_id}") },
                { "flashcard", site("/notes/{share_id}/flash?note_id={note_id}") },
            },
            GET(notebookNoteShareTemplates) },
        { "notebook_brainrot_share_template", Kind::Text, site("/note/brainrot/{share_id}/{note_id}"),
            GET_JSON(notebookBrainrotShareLinkTemplate) },
        { "notebook_live_transcript_share_template", Kind::Text, site("/live-transcript/{share_id}?from=app"),
            GET_JSON(notebookLiveTranscriptShareLinkTemplate) },
        { "publish_post_share_link_template", Kind::Text, site("/p/{slug}/{share_id}?from=app"),
            GET_JSON(publishPostShareLinkTemplate) },
        { "publish_post_draft_link_template", Kind::Text, site("/publish-private/manage/{share_id}?from=app"),
            GET_JSON(publishPostDraftLinkTemplate) },
        { "publish_profile_share_link_template", Kind::Text, site("/p/{slug}?from=app"),
            GET_JSON(publishProfileShareLinkTemplate) },
        { "macos_apple_login_url", Kind::Text, site("/login/macos?method=apple"), GET_JSON(macosAppleLoginUrl) },
        { "forgot_password_url", Kind::Text, site("/login/email/reset?from=app&lang={lang}&platform={platform}"),
            GET_JSON(forgotPasswordUrl) },
        { "verify_email_url", Kind::Text,
            site("/login/email/register/verify?from=app&lang={lang}&platform={platform}&device_code={device_code}"
                 "&region={region}"),
            GET_JSON(verifyEmailUrl) },
        { "sign_up_url", Kind::Text,
            site("/login/email/register?from=app&lang={lang}&platform={platform}&device_code={device_code}"
                 "&region={region}"),
            GET_JSON(signUpUrl) },
        { "discord_url", Kind::Text, "https://chat.test/invite", GET_JSON(discordUrl) },
        { "x_url", Kind::Text, "https://social.test/ostrel", GET_JSON(xUrl) },
        { "website_url", Kind::Text, site("/app?utm_source=app&utm_medium=qelt&utm_campaign=web"),
            GET_JSON(websiteUrl) },
        // Start-up, reviews, deep links and consent.
        { "enable_firebase", Kind::Bool, true, GET(enableFirebase) },
        { "enabled_skan", Kind::Bool, true, GET(enabledSkan) },
        { "check_user_language", Kind::Bool, true, GET(checkUserLanguage) },
        { "first_review_delay_ms", Kind::Int, 8000, GET(firstReviewDelayMs) },
        { "show_builtin_review_dialog_process_count", Kind::IntList, { 9, 50 },
            GET_JSON(showBuiltinReviewDialogProcessCount) },
        { "show_customized_review_dialog_on_process_count", Kind::IntList, { 3 },
            GET_JSON(showCustomizedReviewDialogOnProcessCount) },
        { "universal_link_white_list_prefix2", Kind::TextList, ordered_json::array(),
            GET_JSON(universalLinkWhiteListPrefix) },
        // Credentials.
        { "aw_rw_bk", Kind::Text, "rw-bucket", GET_JSON(awsS3ReadAndWriteBucket) },
        { "aw_rw_pk", Kind::Text, "rw-pk", GET_JSON(awsS3ReadAndWritePk) },
        { "aw_rw_sk", Kind::Text, "rw-sk", GET_JSON(awsS3ReadAndWriteSk) },
        { "aw_rw_salt", Kind::Text, "SALTSALTSALTSALTSALTSALTSALTSALT", GET_JSON(awsS3ReadAndWriteSalt) },
        { "aw_rw_iv", Kind::Text, "iv-4iv-4iv-4iv-4", GET_JSON(awsS3ReadAndWriteIV) },
        { "aw_r_bk", Kind::Text, "tra-bucket", GET_JSON(awsS3ReadBucket) },
        { "aw_r_pk", Kind::Text, "r-pk", GET_JSON(awsS3ReadPk) },
        { "aw_r_sk", Kind::Text, "r-sk", GET_JSON(awsS3ReadSk) },
        { "aw_r_salt", Kind::Text, "SALTSALTSALTSALTSALTSALTSALTSALT", GET_JSON(awsS3ReadSalt) },
        { "aw_r_iv", Kind::Text, "iv-4iv-4iv-4iv-4", GET_JSON(awsS3ReadIV) },
        { "aw_tra_bk", Kind::Text, "tra-bucket", GET_JSON(awsTranscribeS3Bucket) },
        { "aw_tra_pk", Kind::Text, "tra-pk", GET_JSON(awsTranscribePk) },
        { "aw_tra_sk", Kind::Text, "tra-sk", GET_JSON(awsTranscribeSk) },
        { "aw_tra_salt", Kind::Text, "SALTSALTSALTSALTSALTSALTSALTSALT", GET_JSON(awsTranscribeSalt) },
        { "aw_tra_iv", Kind::Text, "iv-4iv-4iv-4iv-4", GET_JSON(awsTranscribeIV) },
        { "google_credential", Kind::Text, "g-cred", GET_JSON(googleCredential) },
        { "google_credential_salt", Kind::Text, "SALTSALTSALTSALTSALTSALTSALTSALT", GET_JSON(googleCredentialSalt) },
        { "google_credential_iv", Kind::Text, "iv-4iv-4iv-4iv-4", GET_JSON(googleCredentialIV) },
        { "google_bucket_credential", Kind::Text, "gb-cred", GET_JSON(googleBucketCredential) },
        { "google_bucket_credential_salt", Kind::Text, "SALTSALTSALTSALTSALTSALTSALTSALT",
            GET_JSON(googleBucketCredentialSalt) },
        { "google_bucket_credential_iv", Kind::Text, "iv-4iv-4iv-4iv-4", GET_JSON(googleBucketCredentialIV) },
    };
    return table;
}

#undef GET
#undef GET_JSON

const DeploymentSettings& testDeployment()
{
    static const DeploymentSettings settings = DeploymentSettings::fromJson({
        { "web_host", "https://web.test/" },
        { "credential_salt_piece", "SALT" },
        { "credential_iv_piece", "iv-4" },
        { "remote_config_defaults",
            {
                { "aw_rw_bk", "rw-bucket" },
                { "aw_rw_pk", "rw-pk" },
                { "aw_rw_sk", "rw-sk" },
                { "aw_r_pk", "r-pk" },
                { "aw_r_sk", "r-sk" },
                { "aw_tra_bk", "tra-bucket" },
                { "aw_tra_pk", "tra-pk" },
                { "aw_tra_sk", "tra-sk" },
                { "google_credential", "g-cred" },
                { "google_bucket_credential", "gb-cred" },
                { "discord_url", "https://chat.test/invite" },
                { "x_url", "https://social.test/ostrel" },
                { "not_text", 5 },
            } },
    });
    return settings;
}

ConfigEnvironment testEnvironment()
{
    ConfigEnvironment env;
    env.deployment = &testDeployment();
    return env;
}

// A value of the kind, different from any default in the table.
ordered_json sampleOf(Kind kind)
{
    switch (kind) {
    case Kind::Int:
        return 123457;
    case Kind::Real:
    case Kind::OptionalReal:
        return 0.25;
    case Kind::Bool:
        return nullptr; // booleans are checked by flipping the default
    case Kind::Text:
        return "configured";
    case Kind::TextList:
    case Kind::OptionalTextList:
        return { "-i", "{src}", "{dest}" };
    case Kind::IntList:
        return { 4, 8 };
    case Kind::Map:
        return { { "quiz", "configured" } };
    }
    return nullptr;
}

bool accepts(Kind kind, const ordered_json& value)
{
    switch (kind) {
    case Kind::Int:
        return value.is_number_integer();
    case Kind::Real:
    case Kind::OptionalReal:
        return value.is_number_float();
    case Kind::Bool:
        return value.is_boolean();
    case Kind::Text:
        return value.is_string();
    case Kind::TextList:
    case Kind::OptionalTextList:
    case Kind::IntList:
        return value.is_array();
    case Kind::Map:
        return value.is_object();
    }
    return false;
}

} // namespace

TEST(ConfigProviderExtension, EmptyConfigurationYieldsEveryDefault)
{
    const ordered_json config = ordered_json::object();
    const C provider(config, testEnvironment());
    for (const KeyCase& c : keyTable())
        EXPECT_EQ(c.read(provider), c.defaultValue) << c.key;
    // With the three keys whose defaults are computed (tested below), 108 distinct keys.
    std::set<std::string> keys { "show_phone_call_feature", "copy_header", "show_data_safety_dialog" };
    for (const KeyCase& c : keyTable())
        keys.insert(c.key);
    EXPECT_EQ(keys.size(), 108u);
    EXPECT_EQ(keyTable().size(), 105u);
}

TEST(ConfigProviderExtension, ValueOfAnotherKindYieldsTheDefault)
{
    const std::vector<ordered_json> values { 1, 1.0, true, "1", ordered_json::array({ 1 }),
        ordered_json::object({ { "a", 1 } }), nullptr };
    for (const KeyCase& c : keyTable()) {
        for (const ordered_json& value : values) {
            if (accepts(c.kind, value))
                continue;
            ordered_json config = ordered_json::object();
            config[c.key] = value;
            const C provider(config, testEnvironment());
            EXPECT_EQ(c.read(provider), c.defaultValue) << c.key << " given " << value.dump();
        }
    }
}

TEST(ConfigProviderExtension, ConfiguredValueReplacesTheDefault)
{
    for (const KeyCase& c : keyTable()) {
        ordered_json config = ordered_json::object();
        ordered_json value = c.kind == Kind::Bool ? ordered_json(!c.defaultValue.get<bool>()) : sampleOf(c.kind);
        config[c.key] = value;
        const C provider(config, testEnvironment());
        EXPECT_EQ(c.read(provider), value) << c.key;
    }
}

TEST(ConfigProviderExtension, ReadsTheConfigurationInForceAtEachRead)
{
    ordered_json config = ordered_json::object();
    const C provider([&config]() -> const ordered_json& { return config; }, testEnvironment());
    EXPECT_EQ(provider.wsTimeout(), 60000);
    config = { { "ws_timeout", 5 }, { "emit_state_interval", 1 } };
    EXPECT_EQ(provider.wsTimeout(), 5);
    EXPECT_DOUBLE_EQ(provider.emitStateInterval(), 0.11);
    config["emit_state_interval"] = 0.25;
    EXPECT_DOUBLE_EQ(provider.emitStateInterval(), 0.25);
}

TEST(ConfigProviderExtension, ArgumentTemplatesAreNoneWhenEmpty)
{
    for (const ordered_json& value : { ordered_json::array(), ordered_json::array({ "a", 1 }), ordered_json("x") }) {
        const ordered_json config { { "ffmpeg_m4a_template2", value }, { "ffmpeg_pcm_m4a_template", value } };
        const C provider(config, testEnvironment());
        EXPECT_EQ(provider.ffmpegM4aTemplate(), std::nullopt) << value.dump();
        EXPECT_EQ(provider.ffmpegPcmM4aTemplate(), std::nullopt) << value.dump();
    }
    const ordered_json config { { "ffmpeg_pcm_m4a_template", { "-i", "{src}", "-c:a", "{encoder}", "{dest}" } } };
    EXPECT_EQ(C(config, testEnvironment()).ffmpegPcmM4aTemplate(),
        QStringList({ "-i", "{src}", "-c:a", "{encoder}", "{dest}" }));
}

TEST(ConfigProviderExtension, NoteShareTemplateByType)
{
    const std::string summary = site("/notes/{share_id}/summary?note_id={note_id}");
    struct Case {
        const char* label;
        ordered_json config;
        const char* type;
        std::string expected;
    };
    const std::vector<Case> cases {
        { "built-in podcast", ordered_json::object(), "podcast",
            site("/notes/{share_id}/audio_overview?note_id={note_id}") },
        { "built-in flashcard", ordered_json::object(), "flashcard",
            site("/notes/{share_id}/flash?note_id={note_id}") },
        { "unknown type", ordered_json::object(), "summary", summary },
        { "configured map lacks podcast", { { "notebook_note_share_templates", { { "quiz", "/q" } } } }, "podcast",
            summary },
        { "configured quiz", { { "notebook_note_share_templates", { { "quiz", "/q" } } } }, "quiz", "/q" },
        { "configured summary", { { "notebook_note_share_templates", { { "summary", "/s" } } } }, "summary", "/s" },
        { "null entry", { { "notebook_note_share_templates", { { "quiz", nullptr } } } }, "quiz", summary },
        { "entry in text form", { { "notebook_note_share_templates", { { "quiz", 12 } } } }, "quiz", "12" },
        { "not a map", { { "notebook_note_share_templates", "x" } }, "quiz",
            site("/notes/{share_id}/quiz?note_id={note_id}") },
    };
    for (const Case& c : cases) {
        const C provider(c.config, testEnvironment());
        EXPECT_EQ(provider.getNotebookNoteShareTemplate(c.type).toStdString(), c.expected) << c.label;
    }
}

TEST(ConfigProviderExtension, WithoutDeploymentLinksArePathsAndCredentialsEmpty)
{
    const DeploymentSettings none;
    ConfigEnvironment env;
    env.deployment = &none;
    const ordered_json config = ordered_json::object();
    const C provider(config, env);
    EXPECT_EQ(provider.notebookShareLinkTemplate(), "/notes/{share_id}?from=app");
    EXPECT_EQ(provider.getNotebookNoteShareTemplate("x"), "/notes/{share_id}/summary?note_id={note_id}");
    EXPECT_EQ(provider.awsS3ReadAndWritePk(), "");
    EXPECT_EQ(provider.awsS3ReadBucket(), "");
    EXPECT_EQ(provider.googleCredentialSalt(), "");
    EXPECT_EQ(provider.awsTranscribeIV(), "");
    EXPECT_EQ(provider.discordUrl(), "");
}

TEST(ConfigProviderExtension, DeploymentSettingsFromFile)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("deployment.json");
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"web_host": "https://w.test//", "credential_salt_piece": "abc",
                      "credential_iv_piece": "wxyz", "remote_config_defaults": {"aw_r_bk": "r-bucket"}})");
    }
    const DeploymentSettings settings = DeploymentSettings::fromFile(good);
    EXPECT_EQ(settings.webHost(), "https://w.test");
    EXPECT_EQ(settings.configDefault("aw_r_bk"), "r-bucket");
    EXPECT_EQ(settings.configDefault("aw_tra_bk"), "");
    ConfigEnvironment env;
    env.deployment = &settings;
    const ordered_json config = ordered_json::object();
    const C provider(config, env);
    EXPECT_EQ(provider.awsS3ReadBucket(), "r-bucket");
    // A piece of the wrong length would build a salt of the wrong size: none is built.
    EXPECT_EQ(provider.awsS3ReadSalt(), "");
    EXPECT_EQ(provider.awsS3ReadIV(), "wxyzwxyzwxyzwxyz");

    const QString broken = dir.filePath("broken.json");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"remote_config_defaults": {"aw_rw_sk": "s3cr3t-value" )");
    }
    kittest::StderrCapture capture;
    const DeploymentSettings empty = DeploymentSettings::fromFile(broken);
    const DeploymentSettings missing = DeploymentSettings::fromFile(dir.filePath("absent.json"));
    EXPECT_EQ(empty.configDefault("aw_rw_sk"), "");
    EXPECT_EQ(missing.webHost(), "");
    EXPECT_FALSE(capture.text().contains("s3cr3t"));
}

TEST(ConfigProviderExtension, PhoneCallFeatureDefaultsToUsersInTheUnitedStates)
{
    struct Case {
        const char* label;
        ConfigUserState user;
        QString country;
        ordered_json configured;
        bool expected;
    };
    const auto withRegion = [](std::optional<QString> region) {
        return ConfigUserState { true, ConfigUser { .id = 1, .region = std::move(region), .createdTime = {} } };
    };
    const std::vector<Case> cases {
        { "region us in any case", withRegion("us"), "FR", nullptr, true },
        { "region US", withRegion("US"), "", nullptr, true },
        { "other region, device in the US", withRegion("FR"), "US", nullptr, true },
        { "device country starting with us", withRegion(std::nullopt), "us", nullptr, true },
        { "other region and country", withRegion("FR"), "FR", nullptr, false },
        { "no holder, no country", ConfigUserState {}, "", nullptr, false },
        { "holder without user", ConfigUserState { true, std::nullopt }, "DE", nullptr, false },
        { "region US but holder unmounted", ConfigUserState { false, ConfigUser { 1, "US", {} } }, "", nullptr, false },
        { "configured false wins", withRegion("US"), "US", false, false },
        { "configured true wins", withRegion("FR"), "FR", true, true },
        { "configured text is ignored", withRegion("FR"), "FR", "true", false },
    };
    for (const Case& c : cases) {
        ConfigEnvironment env = testEnvironment();
        env.userState = [&c] { return c.user; };
        env.deviceCountry = [&c] { return c.country; };
        ordered_json config = ordered_json::object();
        if (!c.configured.is_null())
            config["show_phone_call_feature"] = c.configured;
        EXPECT_EQ(C(config, env).showPhoneCallFeature(), c.expected) << c.label;
    }
}

TEST(ConfigProviderExtension, DataSafetyDialog)
{
    const qint64 cutoff = C::kDataSafetyCutoffMs;
    const QString atCutoff = QStringLiteral("2026-03-13T16:00:00.000Z");
    const QString justAfter = QStringLiteral("2026-03-13T16:00:00.001Z");
    struct Case {
        const char* label;
        ConfigUserState user;
        std::optional<QString> stored; // under the key the case expects to be read
        QString expectedKey;
        qint64 now;
        ordered_json configured;
        bool expected;
    };
    const auto user = [](std::optional<qint64> id, std::optional<QString> created) {
        return ConfigUserState { true, ConfigUser { .id = id, .region = {}, .createdTime = std::move(created) } };
    };
    const std::vector<Case> cases {
        { "accepted, nothing configured", user(7, justAfter), "1", "data_safety_accepted_7", cutoff + 5, nullptr,
            false },
        { "accepted, configured true", user(7, justAfter), "1", "data_safety_accepted_7", cutoff + 5, true, true },
        { "created at the cutoff", user(7, atCutoff), std::nullopt, "data_safety_accepted_7", cutoff + 5, nullptr,
            false },
        { "created just after", user(7, justAfter), std::nullopt, "data_safety_accepted_7", cutoff - 5, nullptr, true },
        { "stored other than 1", user(7, justAfter), "0", "data_safety_accepted_7", cutoff - 5, nullptr, true },
        { "created time with a blank", user(7, "2026-03-14 09:00:00"), std::nullopt, "data_safety_accepted_7",
            cutoff - 5, nullptr, true },
        { "date alone", user(7, "2026-01-01"), std::nullopt, "data_safety_accepted_7", cutoff + 5, nullptr, false },
        { "unparsable time counts as now", user(7, "soon"), std::nullopt, "data_safety_accepted_7", cutoff + 1, nullptr,
            true },
        { "user without id", user(std::nullopt, std::nullopt), std::nullopt, "data_safety_accepted_-1", cutoff + 1,
            nullptr, true },
        { "holder without user", ConfigUserState { true, std::nullopt }, "1", "data_safety_accepted_-1", cutoff + 1,
            nullptr, false },
        { "no holder, after the cutoff", ConfigUserState {}, std::nullopt, "data_safety_accepted_null", cutoff + 1,
            nullptr, true },
        { "no holder, before the cutoff", ConfigUserState {}, std::nullopt, "data_safety_accepted_null", cutoff - 1,
            nullptr, false },
        { "configured false overrides", user(7, justAfter), std::nullopt, "data_safety_accepted_7", cutoff + 5, false,
            false },
    };
    for (const Case& c : cases) {
        QStringList readKeys;
        ConfigEnvironment env = testEnvironment();
        env.userState = [&c] { return c.user; };
        env.nowMs = [&c] { return c.now; };
        env.preferenceText = [&](const QString& key) -> std::optional<QString> {
            readKeys.append(key);
            return key == c.expectedKey ? c.stored : std::nullopt;
        };
        ordered_json config = ordered_json::object();
        if (!c.configured.is_null())
            config["show_data_safety_dialog"] = c.configured;
        EXPECT_EQ(QCoro::waitFor(C(config, env).showDataSafetyDialog()), c.expected) << c.label;
        EXPECT_EQ(readKeys, QStringList { c.expectedKey }) << c.label;
    }

    // A failing preference read counts as no consent.
    ConfigEnvironment env = testEnvironment();
    env.nowMs = [cutoff] { return cutoff + 1; };
    env.preferenceText = [](const QString&) -> std::optional<QString> { throw std::runtime_error("store closed"); };
    const ordered_json config = ordered_json::object();
    EXPECT_TRUE(QCoro::waitFor(C(config, env).showDataSafetyDialog()));
}

TEST(ConfigProviderExtension, CopyHeaderDefaultsToItsMessage)
{
    initDataResources();
    kittest::useShippedEnglish();
    const QString english = wTr(QStringLiteral("extensions.config_provider.copy_header"));
    ASSERT_NE(english, "extensions.config_provider.copy_header");
    const ordered_json empty = ordered_json::object();
    EXPECT_EQ(C(empty, testEnvironment()).copyHeader(), english);
    const ordered_json configured { { "copy_header", "From my notes" } };
    EXPECT_EQ(C(configured, testEnvironment()).copyHeader(), "From my notes");
    const ordered_json wrongKind { { "copy_header", 3 } };
    EXPECT_EQ(C(wrongKind, testEnvironment()).copyHeader(), english);
}
