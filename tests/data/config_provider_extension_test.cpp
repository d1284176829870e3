/*
 * Checks that configuration getters return a configured value of the right JSON kind and otherwise
 * fall back to their default. One table, expanded from the key macro, gives each getter a key, a
 * kind, an expected default and a reader that turns the result into JSON, and the broad tests loop
 * over it with empty, wrong-kind and valid configurations. That table would repeat a mistake made
 * in the macro, so another test compares chosen getters with literal values. The remaining tests
 * cover links, share templates, deployment files and defaults computed from the user, the clock or
 * a stored preference, which they feed in through the environment's hooks.
 */
#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "data/config/config_provider_extension.h"
#include "kit/i18n_fixture.h"
#include "kit/w_i18n.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <type_traits>
#include <utility>

using nlohmann::ordered_json;
using C = ConfigProviderExtension;

namespace {

// The kinds of the key table plus the map kind of the share templates.
enum class Kind {
    // The table macro pastes one kind name into both Kind:: and ConfigKind::, so these enumerators
    // must be spelled like the types in ConfigKind.
    Int,
    Real,
    OptionalReal,
    Bool,
    IntList,
    TextList,
    OptionalTextList,
    WebLink,
    Deployment,
    Salt,
    Iv,
    Map
};

// These overloads bring each getter's return type to JSON, so that one table and one EXPECT_EQ can
// handle them together.
ordered_json toJson(qint64 number)
{
    return number;
}
ordered_json toJson(double number)
{
    return number;
}
ordered_json toJson(bool flag)
{
    return flag;
}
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
// An absent value becomes JSON null, which is also what expectedDefault() gives for kinds without
// a default. The overloads for the contained types must stand above this template: for a type such
// as double, the call inside finds only the functions already declared here.
template <typename T> ordered_json toJson(const std::optional<T>& value)
{
    return value ? toJson(*value) : ordered_json();
}

// One row of the key table. The reader is a function rather than a stored value, so each test can
// run it against a provider of its own.
struct KeyCase {
    std::string getter;
    const char* key;
    Kind kind;
    ordered_json defaultValue;
    std::function<ordered_json(const C&)> read;
};

const QString kHost = QStringLiteral("https://web.test");
// The deployment's piece "SALT" repeated eight times, which makes 32 characters.
const std::string kSaltDefault = "SALTSALTSALTSALTSALTSALTSALTSALT";
// The piece "iv-4" repeated four times, which makes 16 characters.
const std::string kIvDefault = "iv-4iv-4iv-4iv-4";

std::string site(const char* path)
{
    return (kHost + QString::fromLatin1(path)).toStdString();
}

// Declared ahead of its definition because expectedDefault() below already calls it.
const DeploymentSettings& testDeployment();

// What a row's getter must give on an empty configuration, worked out from the row's kind with
// the deployment of testDeployment(): the table's own default for the plain kinds, the path under
// the web host for links, the deployment's text or pieces for the rest.
template <class K> ordered_json expectedDefault(const char* key, const typename K::Default& fallback)
{
    // The branches have to be constexpr: site(fallback), for example, compiles only where the
    // kind's default is a C string, so the branches that don't fit a kind must be discarded rather
    // than merely skipped.
    if constexpr (std::is_same_v<K, ConfigKind::WebLink>)
        return site(fallback);
    else if constexpr (std::is_same_v<K, ConfigKind::Deployment>)
        return testDeployment().configDefault(key).toStdString();
    else if constexpr (std::is_same_v<K, ConfigKind::Salt>)
        return kSaltDefault;
    else if constexpr (std::is_same_v<K, ConfigKind::Iv>)
        return kIvDefault;
    else if constexpr (std::is_same_v<typename K::Default, ConfigKind::NoDefault>)
        return nullptr;
    else
        return toJson(typename K::Value(fallback));
}

// Every row of the key table, and the two keys with their own fallback that read like plain ones.
const std::vector<KeyCase>& keyTable()
{
#define OSTREL_CONFIG_CASE(kind, getter, key, ...)                                                                     \
    { #getter, key, Kind::kind, expectedDefault<ConfigKind::kind>(key, { __VA_ARGS__ }),                               \
        [](const C& c) { return toJson(c.getter()); } },
    // Built on the first call, which also builds the deployment settings the defaults depend on.
    // The macro wraps a row's remaining arguments in braces, so a list default keeps its commas
    // and a row without a default passes an empty initializer.
    static const std::vector<KeyCase> table {
        OSTREL_CONFIG_KEYS(OSTREL_CONFIG_CASE)
        // The read-only bucket falls back to the transcription account's bucket.
        { "awsS3ReadBucket", "aw_r_bk", Kind::Deployment, "tra-bucket",
            [](const C& c) { return toJson(c.awsS3ReadBucket()); } },
        { "notebookNoteShareTemplates", "notebook_note_share_templates", Kind::Map,
            {
                { "podcast", site("/notes/{share_id}/audio_overview?note_id={note_id}") },
                { "brainrot", site("/notes/{share_id}/brainrot?note_id={note_id}") },
                { "todo", site("/notes/{share_id}/todo?note_id={note_id}") },
                { "quiz", site("/notes/{share_id}/quiz?note_id={note_id}") },
                { "flash", site("/notes/{share_id}/flash?note_id={note_id}") },
                { "flashcard", site("/notes/{share_id}/flash?note_id={note_id}") },
            },
            [](const C& c) { return c.notebookNoteShareTemplates(); } },
    };
#undef OSTREL_CONFIG_CASE
    return table;
}

const DeploymentSettings& testDeployment()
{
    // Kept static because environments hold only a pointer to it. There is no entry for aw_r_bk,
    // which leaves awsS3ReadBucket() to fall through to the text of aw_tra_bk, "tra-bucket".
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
    // Sets the deployment alone. A test that depends on the user, the country, the clock or a
    // preference assigns that hook on its own copy.
    ConfigEnvironment env;
    env.deployment = &testDeployment();
    return env;
}

// A value of the kind, different from any default in the table.
ordered_json sampleOf(Kind kind)
{
    // Each value must satisfy accepts() for its kind, or the getter would rightly ignore it. That
    // is why the real is 0.25 and not a whole number, which JSON would hold as an integer.
    switch (kind) {
    case Kind::Int:
        return 123457;
    case Kind::Real:
    case Kind::OptionalReal:
        return 0.25;
    case Kind::Bool:
        return nullptr; // booleans are checked by flipping the default
    case Kind::WebLink:
    case Kind::Deployment:
    case Kind::Salt:
    case Kind::Iv:
        return "configured";
    case Kind::TextList:
    case Kind::OptionalTextList:
        return { "-i", "{src}", "{dest}" };
    case Kind::IntList:
        return { 4, 8 };
    case Kind::Map:
        return { { "quiz", "configured" } };
    }
    // Reached only by a value outside the enumeration; it gives the function a result on that path
    // too.
    return nullptr;
}

bool accepts(Kind kind, const ordered_json& value)
{
    // Tells which JSON type a kind takes, so that the wrong-kind test can leave those values out.
    // Whole numbers and reals are kept apart: 1 suits Int only and 1.0 suits the two real kinds
    // only.
    switch (kind) {
    case Kind::Int:
        return value.is_number_integer();
    case Kind::Real:
    case Kind::OptionalReal:
        return value.is_number_float();
    case Kind::Bool:
        return value.is_boolean();
    case Kind::WebLink:
    case Kind::Deployment:
    case Kind::Salt:
    case Kind::Iv:
        return value.is_string();
    case Kind::TextList:
    case Kind::OptionalTextList:
    case Kind::IntList:
        // Looks at the container and not at its elements. A list with a foreign element, such as
        // [1] for a text list, is therefore skipped by the table test and checked in the
        // hand-picked and argument template tests.
        return value.is_array();
    case Kind::Map:
        return value.is_object();
    }
    return false;
}

} // namespace

// With no keys present, each getter has only its default to give, so this compares the provider's
// defaults with the table's row by row.
TEST(ConfigProviderExtension, EmptyConfigurationYieldsEveryDefault)
{
    const ordered_json config = ordered_json::object();
    const C provider(config, testEnvironment());
    for (const KeyCase& c : keyTable()) {
        EXPECT_EQ(c.read(provider), c.defaultValue) << c.getter;
        // The test deployment gives every deployment key its own text, so a getter reading
        // another key's default shows.
        if (c.kind == Kind::Deployment) {
            // configDefault() gives an empty text for a key it doesn't know. Without this check, a
            // deployment key absent from the test settings would compare empty with empty and
            // pass.
            EXPECT_NE(c.defaultValue, "") << c.getter;
        }
    }
    // With the three keys whose defaults are computed (tested below), 109 distinct keys.
    std::set<std::string> keys { "show_phone_call_feature", "copy_header", "show_data_safety_dialog" };
    // The set drops repeats: 106 rows and the 3 keys above reach 109 only if no two of them are
    // the same, so a key copied from another row fails here even when the row count is right.
    for (const KeyCase& c : keyTable())
        keys.insert(c.key);
    EXPECT_EQ(keys.size(), 109u);
    // A new key has to raise both this count and the one above.
    EXPECT_EQ(keyTable().size(), 106u);
}

// The table supplies the getters; these are read against literal values so that a wrong key,
// default or kind in the table shows.
TEST(ConfigProviderExtension, HandPickedGettersKeepTheirKeysDefaultsAndKinds)
{
    // One getter for each return type. The calls sit in decltype and are not run, so no provider
    // is needed, and a changed return type stops the build.
    static_assert(std::is_same_v<decltype(std::declval<C>().wsTimeout()), qint64>);
    static_assert(std::is_same_v<decltype(std::declval<C>().emitStateInterval()), double>);
    static_assert(std::is_same_v<decltype(std::declval<C>().preferredSampleRate()), std::optional<double>>);
    static_assert(std::is_same_v<decltype(std::declval<C>().useMixWithOthers()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<C>().showBuiltinReviewDialogProcessCount()), QList<qint64>>);
    static_assert(std::is_same_v<decltype(std::declval<C>().assemblyLanguageSupportList()), QStringList>);
    static_assert(std::is_same_v<decltype(std::declval<C>().ffmpegM4aTemplate()), std::optional<QStringList>>);
    static_assert(std::is_same_v<decltype(std::declval<C>().verifyEmailUrl()), QString>);

    const ordered_json empty = ordered_json::object();
    // Some settings appear under two key names with different values, to show which name the
    // getter reads. With sync_delay_3 at 7 and sync_delay at 8, syncDelay() must give 7; likewise
    // use_mix_with_others2 and ffmpeg_m4a_template2 win over the names without the 2.
    const ordered_json configured {
        { "ws_timeout", 5 },
        { "sync_delay_3", 7 },
        { "sync_delay", 8 },
        { "use_mix_with_others2", true },
        { "use_mix_with_others", false },
        { "preferred_sample_rate", 44100.0 },
        { "show_builtin_review_dialog_process_count", { 2, 4 } },
        { "universal_link_white_list_prefix2", { "https://a.test/" } },
        { "ffmpeg_m4a_template2", { "-i", "{src}", "{dest}" } },
        { "ffmpeg_m4a_template", { "old" } },
        { "aw_tra_pk", "own-pk" },
        { "google_credential_iv", "own-iv" },
    };
    // Values of another kind fall back: a whole number is not a real, a real not a whole number,
    // a text not a boolean, a list with a foreign element not a list.
    const ordered_json wrongKinds {
        { "ws_timeout", 5.0 },
        { "emit_state_interval", 1 },
        { "use_mix_with_others2", "true" },
        { "preferred_sample_rate", 44100 },
        { "show_builtin_review_dialog_process_count", { 2, "4" } },
        { "assembly_language_support_list", { "en", 1 } },
        { "aw_tra_pk", 12 },
    };
    // Three providers over the same getters: nothing configured, values of the right kind, and
    // values of the wrong kind. The first and third must agree wherever both are listed below.
    const C defaults(empty, testEnvironment());
    const C provider(configured, testEnvironment());
    const C fallback(wrongKinds, testEnvironment());
    // Expected both for an empty configuration and for the list { "en", 1 }: a list with one
    // foreign element is given up whole, rather than reduced to the elements that fit.
    const ordered_json languages { "en-US", "en-GB", "en", "es-ES", "es", "fr-FR", "fr", "de-DE", "de", "it-IT", "it",
        "pt-PT", "pt", "pt-BR" };
    // Both sides are JSON, so numbers, texts, lists and absent values fit in one list of cases.
    struct Case {
        const char* label;
        ordered_json actual;
        ordered_json expected;
    };
    // The labels carry a prefix for the provider they read, since the same getter occurs under up
    // to three of them. A null expectation stands for an absent optional.
    const std::vector<Case> cases {
        { "wsTimeout", toJson(defaults.wsTimeout()), 60000 },
        { "maxHistory", toJson(defaults.maxHistory()), 0 },
        { "syncDelay", toJson(defaults.syncDelay()), 10000 },
        { "maxUploadAudioSizePremium", toJson(defaults.maxUploadAudioSizePremium()), 157286400 },
        { "emitStateInterval", toJson(defaults.emitStateInterval()), 0.11 },
        { "preferredSampleRate", toJson(defaults.preferredSampleRate()), nullptr },
        { "useMixWithOthers", toJson(defaults.useMixWithOthers()), false },
        { "forceStopEnabled", toJson(defaults.forceStopEnabled()), true },
        { "showBuiltinReviewDialogProcessCount", toJson(defaults.showBuiltinReviewDialogProcessCount()), { 9, 50 } },
        { "showCustomizedReviewDialogOnProcessCount", toJson(defaults.showCustomizedReviewDialogOnProcessCount()),
            ordered_json::array({ 3 }) },
        { "assemblyLanguageSupportList", toJson(defaults.assemblyLanguageSupportList()), languages },
        { "universalLinkWhiteListPrefix", toJson(defaults.universalLinkWhiteListPrefix()), ordered_json::array() },
        { "ffmpegM4aTemplate", toJson(defaults.ffmpegM4aTemplate()), nullptr },
        { "verifyEmailUrl", toJson(defaults.verifyEmailUrl()),
            "https://web.test/login/email/register/verify?from=app&lang={lang}&platform={platform}"
            "&device_code={device_code}&region={region}" },
        { "discordUrl", toJson(defaults.discordUrl()), "https://chat.test/invite" },
        { "awsTranscribePk", toJson(defaults.awsTranscribePk()), "tra-pk" },
        { "googleBucketCredentialSalt", toJson(defaults.googleBucketCredentialSalt()),
            "SALTSALTSALTSALTSALTSALTSALTSALT" },
        { "awsS3ReadIV", toJson(defaults.awsS3ReadIV()), "iv-4iv-4iv-4iv-4" },

        { "configured wsTimeout", toJson(provider.wsTimeout()), 5 },
        { "configured syncDelay", toJson(provider.syncDelay()), 7 },
        { "configured useMixWithOthers", toJson(provider.useMixWithOthers()), true },
        { "configured preferredSampleRate", toJson(provider.preferredSampleRate()), 44100.0 },
        { "configured showBuiltinReviewDialogProcessCount", toJson(provider.showBuiltinReviewDialogProcessCount()),
            { 2, 4 } },
        { "configured universalLinkWhiteListPrefix", toJson(provider.universalLinkWhiteListPrefix()),
            ordered_json::array({ "https://a.test/" }) },
        { "configured ffmpegM4aTemplate", toJson(provider.ffmpegM4aTemplate()), { "-i", "{src}", "{dest}" } },
        { "configured awsTranscribePk", toJson(provider.awsTranscribePk()), "own-pk" },
        { "configured googleCredentialIV", toJson(provider.googleCredentialIV()), "own-iv" },

        { "wrong kind wsTimeout", toJson(fallback.wsTimeout()), 60000 },
        { "wrong kind emitStateInterval", toJson(fallback.emitStateInterval()), 0.11 },
        { "wrong kind useMixWithOthers", toJson(fallback.useMixWithOthers()), false },
        { "wrong kind preferredSampleRate", toJson(fallback.preferredSampleRate()), nullptr },
        { "wrong kind showBuiltinReviewDialogProcessCount", toJson(fallback.showBuiltinReviewDialogProcessCount()),
            { 9, 50 } },
        { "wrong kind assemblyLanguageSupportList", toJson(fallback.assemblyLanguageSupportList()), languages },
        { "wrong kind awsTranscribePk", toJson(fallback.awsTranscribePk()), "tra-pk" },
    };
    // JSON compares 1 and 1.0 as equal: the kinds are held by the static checks above.
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.label;
}

// Puts each unsuitable JSON type under each key in turn. An Int row, for instance, skips 1 and is
// run with the other six values.
TEST(ConfigProviderExtension, ValueOfAnotherKindYieldsTheDefault)
{
    // One value of each JSON type, with whole numbers and reals counted apart. No kind accepts
    // null, so every row also shows that a key present with null behaves like a key that is not
    // there.
    const std::vector<ordered_json> values { 1, 1.0, true, "1", ordered_json::array({ 1 }),
        ordered_json::object({ { "a", 1 } }), nullptr };
    for (const KeyCase& c : keyTable()) {
        for (const ordered_json& value : values) {
            if (accepts(c.kind, value))
                continue;
            // A fresh configuration per value, so that a failure points to one key and one value.
            ordered_json config = ordered_json::object();
            config[c.key] = value;
            const C provider(config, testEnvironment());
            EXPECT_EQ(c.read(provider), c.defaultValue) << c.getter << " given " << value.dump();
        }
    }
}

// The counterpart of the wrong-kind test: a suitable value must come back exactly as configured.
// Links return "configured" without the host in front, salts return it although it is not 32
// characters long, and the share templates return the configured map alone, with no built-in
// entries merged in.
TEST(ConfigProviderExtension, ConfiguredValueReplacesTheDefault)
{
    for (const KeyCase& c : keyTable()) {
        ordered_json config = ordered_json::object();
        // A boolean has just one value that differs from its default, so it is derived from the
        // row. The kind is tested first because get<bool>() throws on JSON of any other type.
        ordered_json value = c.kind == Kind::Bool ? ordered_json(!c.defaultValue.get<bool>()) : sampleOf(c.kind);
        config[c.key] = value;
        const C provider(config, testEnvironment());
        EXPECT_EQ(c.read(provider), value) << c.getter;
    }
}

// The provider can be given a function instead of a configuration. It must call it on each read
// and keep no earlier result, or changes made after construction would go unnoticed.
TEST(ConfigProviderExtension, ReadsTheConfigurationInForceAtEachRead)
{
    ordered_json config = ordered_json::object();
    // The return type has to be spelled out: a lambda returns by value by default, and the
    // reference handed on would then point at a temporary copy.
    const C provider([&config]() -> const ordered_json& { return config; }, testEnvironment());
    EXPECT_EQ(provider.wsTimeout(), 60000);
    // The second key holds a whole number, so the real getter still gives 0.11 while ws_timeout
    // already takes effect.
    config = { { "ws_timeout", 5 }, { "emit_state_interval", 1 } };
    EXPECT_EQ(provider.wsTimeout(), 5);
    EXPECT_DOUBLE_EQ(provider.emitStateInterval(), 0.11);
    // The same key now holds a real and is picked up without a new provider.
    config["emit_state_interval"] = 0.25;
    EXPECT_DOUBLE_EQ(provider.emitStateInterval(), 0.25);
}

// For these getters an empty list counts as no template at all, so a caller sees one "none" for an
// empty list, a broken list and a text alike.
TEST(ConfigProviderExtension, ArgumentTemplatesAreNoneWhenEmpty)
{
    for (const ordered_json& value : { ordered_json::array(), ordered_json::array({ "a", 1 }), ordered_json("x") }) {
        // The two templates are read from differently formed keys: the first name ends in 2, the
        // second doesn't.
        const ordered_json config { { "ffmpeg_m4a_template2", value }, { "ffmpeg_pcm_m4a_template", value } };
        const C provider(config, testEnvironment());
        EXPECT_EQ(provider.ffmpegM4aTemplate(), std::nullopt) << value.dump();
        EXPECT_EQ(provider.ffmpegPcmM4aTemplate(), std::nullopt) << value.dump();
    }
    const ordered_json config { { "ffmpeg_pcm_m4a_template", { "-i", "{src}", "-c:a", "{encoder}", "{dest}" } } };
    // The placeholders come back as written. Filling in {src}, {dest} or {encoder} is left to the
    // caller.
    EXPECT_EQ(C(config, testEnvironment()).ffmpegPcmM4aTemplate(),
        QStringList({ "-i", "{src}", "-c:a", "{encoder}", "{dest}" }));
}

// Looks up one note type in the share templates. The configured map, if it is a map, replaces the
// built-in one entirely, and a type without a usable entry gets the summary link.
TEST(ConfigProviderExtension, NoteShareTemplateByType)
{
    // The built-in map has no "summary" entry, so this text can come only from the fallback.
    const std::string summary = site("/notes/{share_id}/summary?note_id={note_id}");
    struct Case {
        const char* label;
        ordered_json config;
        const char* type;
        std::string expected;
    };
    // With only "quiz" configured, "podcast" gives the summary link and not its built-in one. A
    // null entry counts as absent, a number is turned into text (12 gives "12"), and a value that
    // is not a map leaves the built-in templates in force. A configured "/q" is returned without
    // the host.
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
        // The comparison is made on std::string, the type the expectations get from site().
        EXPECT_EQ(provider.getNotebookNoteShareTemplate(c.type).toStdString(), c.expected) << c.label;
    }
}

// An installation without deployment settings must still answer each getter: links keep their path
// and lose the host, and credentials, buckets and external links are empty.
TEST(ConfigProviderExtension, WithoutDeploymentLinksArePathsAndCredentialsEmpty)
{
    // Declared before the provider, so that the settings outlive the pointer held in the
    // environment.
    const DeploymentSettings none;
    ConfigEnvironment env;
    env.deployment = &none;
    const ordered_json config = ordered_json::object();
    const C provider(config, env);
    EXPECT_EQ(provider.notebookShareLinkTemplate(), "/notes/{share_id}?from=app");
    EXPECT_EQ(provider.getNotebookNoteShareTemplate("x"), "/notes/{share_id}/summary?note_id={note_id}");
    EXPECT_EQ(provider.awsS3ReadAndWritePk(), "");
    // Both the bucket's own key and the transcription bucket it falls back to are empty here.
    EXPECT_EQ(provider.awsS3ReadBucket(), "");
    // An empty piece gives an empty salt, not one made of filler.
    EXPECT_EQ(provider.googleCredentialSalt(), "");
    EXPECT_EQ(provider.awsTranscribeIV(), "");
    EXPECT_EQ(provider.discordUrl(), "");
}

// A link built without a web host is only a path, and isWebLink() is what tells it from one that
// can be opened.
TEST(ConfigProviderExtension, OnlyAnHttpLinkWithAHostIsAWebLink)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://w.test/notes/a-b/summary?note_id=c-d", true },
        { "http://127.0.0.1:8765/notes/a/summary?note_id=b", true },
        { "HTTPS://W.TEST/x", true },
        { "/notes/a-b/summary?note_id=c-d", false }, // a default without a web host
        { "", false },
        { "w.test/notes/a", false },
        { "https:///notes/a", false },
        { "ftp://w.test/notes/a", false },
        { "javascript:alert(1)", false },
    };
    for (const auto& [link, web] : cases)
        EXPECT_EQ(C::isWebLink(QString::fromUtf8(link)), web) << link;
}

// Reads settings from disk, first a valid file and then an unparsable and an absent one. The last
// two must give empty settings instead of throwing.
TEST(ConfigProviderExtension, DeploymentSettingsFromFile)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("deployment.json");
    {
        // The inner scope closes the file, which writes out its buffer before fromFile() reads it.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Holds two closing slashes on the host, a salt piece of three characters and an own read
        // bucket, each checked below.
        file.write(R"({"web_host": "https://w.test//", "credential_salt_piece": "abc",
                      "credential_iv_piece": "wxyz", "remote_config_defaults": {"aw_r_bk": "r-bucket"}})");
    }
    const DeploymentSettings settings = DeploymentSettings::fromFile(good);
    // Both slashes are removed, not just the last one.
    EXPECT_EQ(settings.webHost(), "https://w.test");
    EXPECT_EQ(settings.configDefault("aw_r_bk"), "r-bucket");
    EXPECT_EQ(settings.configDefault("aw_tra_bk"), "");
    ConfigEnvironment env;
    env.deployment = &settings;
    const ordered_json config = ordered_json::object();
    const C provider(config, env);
    // The bucket's own entry comes first; the fallback to the transcription bucket applies only
    // without it.
    EXPECT_EQ(provider.awsS3ReadBucket(), "r-bucket");
    // A piece of the wrong length would build a salt of the wrong size: none is built.
    EXPECT_EQ(provider.awsS3ReadSalt(), "");
    // The four-character piece is repeated to 16 characters. A salt piece that can't be used
    // doesn't affect the other value.
    EXPECT_EQ(provider.awsS3ReadIV(), "wxyzwxyzwxyzwxyz");

    const QString broken = dir.filePath("broken.json");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The closing braces are left off so that parsing fails after the value has been read.
        file.write(R"({"remote_config_defaults": {"aw_rw_sk": "s3cr3t-value" )");
    }
    // Started before both reads, so that whatever they print is captured.
    kittest::StderrCapture capture;
    const DeploymentSettings empty = DeploymentSettings::fromFile(broken);
    const DeploymentSettings missing = DeploymentSettings::fromFile(dir.filePath("absent.json"));
    EXPECT_EQ(empty.configDefault("aw_rw_sk"), "");
    EXPECT_EQ(missing.webHost(), "");
    // The message about a broken file must not quote its contents, since the file can hold
    // credentials.
    EXPECT_FALSE(capture.text().contains("s3cr3t"));
}

// Without a configured boolean, the feature is on when the user's region is "us" in any letter
// case or the device country is the United States. Either one is enough.
TEST(ConfigProviderExtension, PhoneCallFeatureDefaultsToUsersInTheUnitedStates)
{
    struct Case {
        const char* label;
        ConfigUserState user;
        QString country;
        ordered_json configured;
        bool expected;
    };
    // Builds the usual case of a mounted holder with a user, leaving only the region to vary.
    const auto withRegion = [](std::optional<QString> region) {
        return ConfigUserState { true, ConfigUser { .id = 1, .region = std::move(region), .createdTime = {} } };
    };
    // The unmounted row has region "US" and still expects false, so the user is ignored when the
    // state's first flag is false. Configured booleans decide against region and country in both
    // directions, while the text "true" is not a boolean and changes nothing.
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
        // Capturing by reference is enough, because the cases outlive the provider made in this
        // pass.
        env.userState = [&c] { return c.user; };
        env.deviceCountry = [&c] { return c.country; };
        ordered_json config = ordered_json::object();
        // A null in the case leaves the key out altogether.
        if (!c.configured.is_null())
            config["show_phone_call_feature"] = c.configured;
        EXPECT_EQ(C(config, env).showPhoneCallFeature(), c.expected) << c.label;
    }
}

// The dialog is due when the account was created after the cutoff and the preference does not hold
// "1". A configured boolean overrides both conditions.
TEST(ConfigProviderExtension, DataSafetyDialog)
{
    const qint64 cutoff = C::kDataSafetyCutoffMs;
    // The two texts lie one millisecond apart around the cutoff. The first expects no dialog and
    // the second expects one, so the comparison is strictly "later than".
    const QString atCutoff = QStringLiteral("2026-03-13T16:00:00.000Z");
    const QString justAfter = QStringLiteral("2026-03-13T16:00:00.001Z");
    struct Case {
        const char* label;
        ConfigUserState user;
        std::optional<QString> stored; // under the key the case expects to be read
        // The key ends in the user's id, in -1 when there is a holder but no id or no user, and in
        // null when there is no holder.
        QString expectedKey;
        // Stands in for the creation time when that is absent or can't be parsed. Rows with a
        // readable time set the clock on the other side of the cutoff where that matters: "created
        // just after" runs at cutoff - 5 and must still give true.
        qint64 now;
        ordered_json configured;
        bool expected;
    };
    const auto user = [](std::optional<qint64> id, std::optional<QString> created) {
        return ConfigUserState { true, ConfigUser { .id = id, .region = {}, .createdTime = std::move(created) } };
    };
    // Only the text "1" counts as accepted; "0" is treated like no entry. A date alone and a time
    // with a blank instead of the T are both readable forms.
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
        // Hands out the stored text under the expected key only, so reading under a wrong key also
        // loses the acceptance.
        env.preferenceText = [&](const QString& key) -> std::optional<QString> {
            readKeys.append(key);
            return key == c.expectedKey ? c.stored : std::nullopt;
        };
        ordered_json config = ordered_json::object();
        if (!c.configured.is_null())
            config["show_data_safety_dialog"] = c.configured;
        // The temporary provider lives until the end of this expression, so it outlasts the task
        // being awaited.
        EXPECT_EQ(QCoro::waitFor(C(config, env).showDataSafetyDialog()), c.expected) << c.label;
        // Demands exactly one read, also in the rows where the configured value decides the
        // answer.
        EXPECT_EQ(readKeys, QStringList { c.expectedKey }) << c.label;
    }

    // A failing preference read counts as no consent.
    ConfigEnvironment env = testEnvironment();
    // Past the cutoff and without a user, the dialog is due unless an acceptance is found. Before
    // the cutoff the answer would be false whatever the read did, and the test would show nothing.
    env.nowMs = [cutoff] { return cutoff + 1; };
    env.preferenceText = [](const QString&) -> std::optional<QString> { throw std::runtime_error("store closed"); };
    const ordered_json config = ordered_json::object();
    // The exception must stay inside the task; if it came through, this line would throw instead
    // of giving true.
    EXPECT_TRUE(QCoro::waitFor(C(config, env).showDataSafetyDialog()));
}

TEST(ConfigProviderExtension, CopyHeaderDefaultsToItsMessage)
{
    // The message tables have to be in place before wTr() is asked for the text.
    initDataResources();
    kittest::useShippedEnglish();
    const QString english = wTr(Msg::extensionsConfigProviderCopyHeader);
    // An untranslated key is shown as the key itself. Without this check, unloaded tables would
    // make both sides of the next comparison the same key.
    ASSERT_NE(english, "extensions.config_provider.copy_header");
    const ordered_json empty = ordered_json::object();
    EXPECT_EQ(C(empty, testEnvironment()).copyHeader(), english);
    const ordered_json configured { { "copy_header", "From my notes" } };
    EXPECT_EQ(C(configured, testEnvironment()).copyHeader(), "From my notes");
    // A number is not turned into text here, unlike an entry of the share templates.
    const ordered_json wrongKind { { "copy_header", 3 } };
    EXPECT_EQ(C(wrongKind, testEnvironment()).copyHeader(), english);
}
