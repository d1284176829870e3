/*
 * Keeps the plain remote-configuration keys in one table, together with the tag types that say how
 * each is read. The table expands through whatever macro is passed as X, so the class's getters
 * are generated from the same rows and can't drift apart from them. In
 * config_provider_extension.cpp a row's kind selects a specialisation of read<>, its Value becomes
 * the getter's return type, and the remaining columns are braced into its Default. A new plain key
 * therefore needs one row, while a new kind needs a tag here and a matching read<> specialisation
 * there.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How a remote-configuration key is read: the getter's value type and what stands in the key
// table's default column. Every kind reads strictly (see config_lookup.h): a missing key, null
// or a value of another kind gives the default.
namespace ConfigKind {

// No default column: the default comes from elsewhere (the deployment) or is "none".
struct NoDefault { };

struct Int {
    using Value = qint64;
    using Default = qint64;
};
// The number in the configuration has to be written with a fraction or exponent to count as a
// real. If "emit_state_interval" arrives as 1, it is a whole number and the getter returns 0.11;
// 1.0 is accepted. The same strictness holds for OptionalReal, where the result is none instead of
// a number: "preferred_sample_rate" sent as 16000 reads as if it were absent, and 16000.0 is
// taken. Whoever edits the configuration has to keep the decimal point, and moving a key between
// Int and Real changes which spellings are accepted.
struct Real {
    using Value = double;
    using Default = double;
};
// None by default.
struct OptionalReal {
    using Value = std::optional<double>;
    using Default = NoDefault;
};
// Just the JSON values true and false count; 0, 1 and "false" are of another kind and leave the
// default in place. For a row whose default is true, such as "force_stop_enabled", sending 0
// therefore doesn't switch the feature off; it takes a real false. The default is also what holds
// while no configuration provider is mounted, because the lookups then run on an empty object.
// Choose it as the behaviour wanted without any remote configuration, not just as a formality.
struct Bool {
    using Value = bool;
    using Default = bool;
};
// The remaining columns of the row become the elements of the list: "9, 50" turns into { 9, 50 },
// and a lone 3 turns into a list holding the number 3, not a list of three elements, because
// braces prefer the initializer-list constructor. A list from the configuration replaces the
// default as a whole and isn't added to it, so sending [20] for a key with the default 9, 50
// yields 20 alone. One element of another kind, as in [3, 4.5], rejects the whole list and brings
// the default back.
struct IntList {
    using Value = QList<qint64>;
    using Default = QList<qint64>;
};
// A row may end after its key: the braces are then empty and the default is an empty list, as for
// universalLinkWhiteListPrefix. Elements are handed over as plain texts, without trimming or
// matching, which is why the default of assemblyLanguageSupportList names "de-DE" and "de"
// separately. As with IntList, one element that isn't text discards the configured list, so ["en",
// 5] gives the full default and not "en" alone. The caller can't tell a default from a configured
// list with the same content; where that difference matters, OptionalTextList is the kind to use.
struct TextList {
    using Value = QStringList;
    using Default = QStringList;
};
// None when missing or empty, so the caller falls back to its own list.
struct OptionalTextList {
    using Value = std::optional<QStringList>;
    using Default = NoDefault;
};
// A link: the default is the given path under the deployment's web host.
struct WebLink {
    using Value = QString;
    using Default = const char*;
};
// Text whose default is the deployment's default for the same key.
struct Deployment {
    using Value = QString;
    using Default = NoDefault;
};
// A credential salt or IV: the default is the deployment's four-character piece repeated to
// 32 (salt) or 16 (IV) characters, empty when the piece has another length.
struct Salt {
    using Value = QString;
    using Default = NoDefault;
};
// Separate from Salt because it draws on another deployment piece and another repeat count: a
// piece "abcd" gives "abcdabcdabcdabcd" here, four times four characters, and twice that length as
// a salt. The default doesn't depend on the key, so the rows of this kind share one default text.
// The length test covers the deployment's piece, whereas a text found in the configuration is
// returned unchanged. Salt and IV of one credential fall back independently: a configuration that
// sends just "aw_rw_salt" leaves awsS3ReadAndWriteIV at the deployment's default.
struct Iv {
    using Value = QString;
    using Default = NoDefault;
};

} // namespace ConfigKind

// The plain keys of the remote configuration, one row each: X(kind, getter, JSON key, default...).
// ConfigProviderExtension declares and defines one getter per row; the default is the rest of the
// row, braced (none for kinds without a default column). Keys whose default is computed from the
// user or the messages, or that fall back in their own way, are plain code in the class.
#define OSTREL_CONFIG_KEYS(X)                                                                                          \
    /* Chat and streamed answers. */                                                                                   \
    X(Int, wsTimeout, "ws_timeout", 60000)                                                                             \
    X(Int, maxHistory, "max_history", 0)                                                                               \
    X(Int, maxPromptLength, "max_prompt_length", 1000)                                                                 \
    X(Int, forceStopDelay, "stop_delay", 8000)                                                                         \
    X(Bool, forceStopEnabled, "force_stop_enabled", true)                                                              \
    X(Bool, useStreamV2, "use_stream_v2", true)                                                                        \
    /* Recording, live transcription and phone calls. */                                                               \
    X(Int, minDurationInSec, "min_duration_in_sec", 2)                                                                 \
    X(Int, autoFinishNotebookMs, "auto_finish_notebook_ms", 150000)                                                    \
    X(Bool, autoStopAfterPause, "auto_stop_after_pause", true)                                                         \
    X(Int, audioInterruptResumeMs, "audio_interrupt_resume_ms", 30000)                                                 \
    X(Int, waitTranslateMsBeforeStop, "wait_translate_ms_before_stop", 3000)                                           \
    X(Int, transcriptNetworkErrorRefreshMs, "transcript_network_error_refresh_ms", 5000)                               \
    X(Int, noTranscriptDelayMs, "no_transcript_delay_ms", 10000)                                                       \
    X(Bool, useMixWithOthers, "use_mix_with_others2", false)                                                           \
    X(Real, emitStateInterval, "emit_state_interval", 0.11)                                                            \
    X(Bool, checkInputChannel, "check_input_channel", true)                                                            \
    X(OptionalReal, preferredSampleRate, "preferred_sample_rate")                                                      \
    X(Bool, useGoogleTranscribe, "use_google_transcribe_v2", false)                                                    \
    X(Bool, assemblyTranscriptEnabled, "assembly_transcript_enabled", true)                                            \
    X(TextList, assemblyLanguageSupportList, "assembly_language_support_list", "en-US", "en-GB", "en", "es-ES", "es",  \
        "fr-FR", "fr", "de-DE", "de", "it-IT", "it", "pt-PT", "pt", "pt-BR")                                           \
    X(Int, maxPremiumAudioDuration, "max_premium_audio_duration", 7200)                                                \
    X(Int, updateLiveTranscriptIntervalMs, "update_live_transcript_interval_ms", 5000)                                 \
    X(Int, phoneCallNotebookRefreshIntervalMs, "phone_call_notebook_refresh_interval_ms", 5000)                        \
    X(Int, phoneCallNotebookMaxRefreshCount, "phone_call_notebook_max_refresh_count", 30)                              \
    /* Sources, transcription jobs and audio conversion. */                                                            \
    X(Int, textSourceMaxLengthV2, "text_source_max_length_v2", 100000)                                                 \
    X(Int, textSourceMaxLength, "text_source_max_length", 100000)                                                      \
    X(Int, maxPdfSizeInKb, "max_pdf_size_in_kb", 102400)                                                               \
    X(Int, maxUploadedPdfSizeInKb, "max_uploaded_pdf_size_in_kb", 35840)                                               \
    X(Int, maxPdfPage, "max_pdf_page", 800)                                                                            \
    X(Int, maxPdfCacheContentLength, "max_pdf_cache_content_length", 30000)                                            \
    X(Int, imageCompressionQuality, "image_compression_quality", 92)                                                   \
    X(Int, sourceMaxImage, "source_max_image", 10)                                                                     \
    X(Int, compressAudioNumChannels, "compress_audio_num_channels", 1)                                                 \
    X(Int, compressAudioSampleRate, "compress_audio_sample_rate", 16000)                                               \
    X(Int, compressAudioBitRate, "compress_audio_bit_rate", 16)                                                        \
    X(Int, compressUploadedAudioNumChannels, "compress_uploaded_audio_num_channels", 1)                                \
    X(Int, compressUploadedAudioSampleRate, "compress_uploaded_audio_sample_rate", 16000)                              \
    X(Int, compressUploadedAudioBitRate, "compress_uploaded_audio_bit_rate", 16)                                       \
    X(Int, maxPremiumUploadAudioDuration, "max_premium_upload_audio_duration", 10800)                                  \
    X(Int, maxUploadAudioSizePremium, "max_upload_audio_size_premium", 157286400)                                      \
    X(Int, maxUploadedQueueSize, "max_uploaded_queue_size", 20)                                                        \
    X(Bool, autoRefreshTranscript, "auto_refresh_transcript", true)                                                    \
    X(Int, refreshTranscriptIntervalMs, "refresh_transcript_interval_ms", 4000)                                        \
    X(Int, refreshTranscriptMaxRetry, "refresh_transcript_max_retry", 25)                                              \
    X(Int, queueDelay, "queue_delay", 10000)                                                                           \
    X(Int, syncDelay, "sync_delay_3", 10000)                                                                           \
    X(Int, continuousSentenceThreshold, "continuous_sentence_threshold", 10)                                           \
    X(Bool, enableFetchYoutubeFromRemote, "enable_fetch_youtube_from_remote", true)                                    \
    X(Bool, fetchYoutubeTranscriptFromRemote, "fetch_youtube_transcript_from_remote", true)                            \
    X(Bool, useRemoteWebsiteSummary, "use_remote_website_summary", true)                                               \
    /* Argument lists with {src}, {dest} (and {encoder}). */                                                           \
    X(OptionalTextList, ffmpegPcmM4aTemplate, "ffmpeg_pcm_m4a_template")                                               \
    X(OptionalTextList, ffmpegM4aTemplate, "ffmpeg_m4a_template2")                                                     \
    /* Notes and outputs. */                                                                                           \
    X(Int, maxNoteAnswerLength, "max_note_answer_length", 60000)                                                       \
    X(Int, minPdfContentLength, "min_pdf_content_length", 8000)                                                        \
    X(Int, maxPdfContentLength, "max_pdf_content_length", 10485760)                                                    \
    X(Int, noteMaxLength, "note_max_length", 10000)                                                                    \
    X(Bool, useMarkdownEditor, "use_markdown_editor", false)                                                           \
    X(Bool, removeMarkdownCodeBlock, "remove_markdown_code_block", true)                                               \
    X(Int, maxQuizCount, "max_quiz_count", 112)                                                                        \
    X(Int, minPublishContentLength, "min_publish_content_length", 500)                                                 \
    X(Int, brainrotRefreshIntervalMs, "brainrot_refresh_interval_ms", 10000)                                           \
    X(Int, podcastRefreshIntervalMs, "podcast_refresh_interval_ms", 10000)                                             \
    X(Int, generateSnippetDuration, "generate_snippet_duration", 20000)                                                \
    X(Bool, removeBackupFileWhenOk, "remove_backup_file_when_ok", true)                                                \
    /* Share links and web pages. */                                                                                   \
    X(WebLink, notebookShareLinkTemplate, "notebook_share_template", "/notes/{share_id}?from=app")                     \
    X(WebLink, notebookBrainrotShareLinkTemplate, "notebook_brainrot_share_template",                                  \
        "/note/brainrot/{share_id}/{note_id}")                                                                         \
    X(WebLink, notebookLiveTranscriptShareLinkTemplate, "notebook_live_transcript_share_template",                     \
        "/live-transcript/{share_id}?from=app")                                                                        \
    X(WebLink, publishPostShareLinkTemplate, "publish_post_share_link_template", "/p/{slug}/{share_id}?from=app")      \
    X(WebLink, publishPostDraftLinkTemplate, "publish_post_draft_link_template",                                       \
        "/publish-private/manage/{share_id}?from=app")                                                                 \
    X(WebLink, publishProfileShareLinkTemplate, "publish_profile_share_link_template", "/p/{slug}?from=app")           \
    X(WebLink, macosAppleLoginUrl, "macos_apple_login_url", "/login/macos?method=apple")                               \
    X(WebLink, forgotPasswordUrl, "forgot_password_url",                                                               \
        "/login/email/reset?from=app&lang={lang}&platform={platform}")                                                 \
    X(WebLink, verifyEmailUrl, "verify_email_url",                                                                     \
        "/login/email/register/verify?from=app&lang={lang}&platform={platform}"                                        \
        "&device_code={device_code}&region={region}")                                                                  \
    X(WebLink, signUpUrl, "sign_up_url",                                                                               \
        "/login/email/register?from=app&lang={lang}&platform={platform}"                                               \
        "&device_code={device_code}&region={region}")                                                                  \
    X(Deployment, discordUrl, "discord_url")                                                                           \
    X(Deployment, xUrl, "x_url")                                                                                       \
    X(WebLink, websiteUrl, "website_url", "/app?utm_source=app&utm_medium=qelt&utm_campaign=web")                      \
    /* Start-up, reviews and deep links. */                                                                            \
    X(Bool, enableFirebase, "enable_firebase", true)                                                                   \
    X(Bool, enabledSkan, "enabled_skan", true)                                                                         \
    X(Bool, checkUserLanguage, "check_user_language", true)                                                            \
    X(Int, firstReviewDelayMs, "first_review_delay_ms", 8000)                                                          \
    X(IntList, showBuiltinReviewDialogProcessCount, "show_builtin_review_dialog_process_count", 9, 50)                 \
    X(IntList, showCustomizedReviewDialogOnProcessCount, "show_customized_review_dialog_on_process_count", 3)          \
    X(TextList, universalLinkWhiteListPrefix, "universal_link_white_list_prefix2")                                     \
    /* Cloud-account and service credentials. */                                                                       \
    X(Deployment, awsS3ReadAndWriteBucket, "aw_rw_bk")                                                                 \
    X(Deployment, awsS3ReadAndWritePk, "aw_rw_pk")                                                                     \
    X(Deployment, awsS3ReadAndWriteSk, "aw_rw_sk")                                                                     \
    X(Salt, awsS3ReadAndWriteSalt, "aw_rw_salt")                                                                       \
    X(Iv, awsS3ReadAndWriteIV, "aw_rw_iv")                                                                             \
    X(Deployment, awsS3ReadPk, "aw_r_pk")                                                                              \
    X(Deployment, awsS3ReadSk, "aw_r_sk")                                                                              \
    X(Salt, awsS3ReadSalt, "aw_r_salt")                                                                                \
    X(Iv, awsS3ReadIV, "aw_r_iv")                                                                                      \
    X(Deployment, awsTranscribeS3Bucket, "aw_tra_bk")                                                                  \
    X(Deployment, awsTranscribePk, "aw_tra_pk")                                                                        \
    X(Deployment, awsTranscribeSk, "aw_tra_sk")                                                                        \
    X(Salt, awsTranscribeSalt, "aw_tra_salt")                                                                          \
    X(Iv, awsTranscribeIV, "aw_tra_iv")                                                                                \
    X(Deployment, googleCredential, "google_credential")                                                               \
    X(Salt, googleCredentialSalt, "google_credential_salt")                                                            \
    X(Iv, googleCredentialIV, "google_credential_iv")                                                                  \
    X(Deployment, googleBucketCredential, "google_bucket_credential")                                                  \
    X(Salt, googleBucketCredentialSalt, "google_bucket_credential_salt")                                               \
    X(Iv, googleBucketCredentialIV, "google_bucket_credential_iv")
