/*
 * Fixes in tables how a source is classified and described from its type string and payload: which
 * kind it is, what may be done with it, how far its transcription has come and which language
 * applies. Most rows build a SourceModel from a JSON text or a type name, pass it to the static
 * helpers and compare every answer. Progress depends on the time and the default language on the
 * interface locale, so those tests replace the process-wide clock or locale sources and must put
 * them back afterwards.
 */
#include "sources/model/note_source_model_extension.h"

#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "recording/recognisers/w_locale_utils_extension.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace S = NoteSourceModelExtension;

namespace {

using Json = nlohmann::ordered_json;

// Reads the model through the same fromJson path as real data, so a field missing from the text
// stays unset. Malformed JSON makes parse throw, which fails the test at once.
SourceModel sourceOf(const char* json)
{
    return SourceModel::fromJson(Json::parse(json));
}

// A null pointer gives a source with no type at all, which differs from a type that is present.
std::optional<QString> typeOf(const char* type)
{
    return type ? std::optional<QString>(QString::fromLatin1(type)) : std::nullopt;
}

} // namespace

TEST(SourceTypes, EveryTypeAnswersEveryTest)
{
    // Columns: recorded2 recorded uploaded2 uploaded audio audio2 youtube2 youtube text2 text pdf web image
    const struct {
        const char* type;
        // Thirteen digits in the column order above. For "audio2" the string 1100110000000 says
        // recorded2, recorded, audio and audio2. A missing type counts as text, and "AUDIO2"
        // matches nothing because the comparison respects case.
        const char* expected;
    } cases[] = {
        { "audio", "0100100000000" },
        { "audio2", "1100110000000" },
        { "uploaded_audio", "0001100000000" },
        { "uploaded_audio2", "0011110000000" },
        { "audio3", "0011110000000" },
        { "audio4", "0011110000000" },
        { "audio5", "0011110000000" },
        { "youtube", "0000000100000" },
        { "youtube2", "0000001100000" },
        { "text", "0000000001000" },
        { "text2", "0000000011000" },
        { "pdf", "0000000001100" },
        { "pdf2", "0000000011100" },
        { "web", "0000000000010" },
        { "image", "0000000000001" },
        { "", "0000000001000" },
        { nullptr, "0000000001000" },
        { "AUDIO2", "0000000000000" },
    };
    for (const auto& c : cases) {
        SourceModel source;
        source.type = typeOf(c.type);
        // The calls have to stay in the order of the columns, since position alone links an answer
        // to its digit. A new test needs a column, a digit in each row and a call here.
        const bool answers[] = { SourceTraits::isRecordedAudio2(source), S::isRecordedAudio(source),
            SourceTraits::isUploadedAudioV2(source), S::isUploadedAudio(source), S::isAudio(source),
            SourceTraits::isAudio2(source), SourceTraits::isYoutube2(source), S::isYoutube(source),
            SourceTraits::isText2(source), SourceTraits::isText(source), SourceTraits::isPdf(source),
            SourceTraits::isWebsite(source), S::isImage(source) };
        std::string got;
        for (bool answer : answers)
            got += answer ? '1' : '0';
        EXPECT_EQ(got, c.expected) << (c.type ? c.type : "(none)");
    }
    // The test on the bare type string is narrower than the one on a source: "audio3" fails it
    // here, while the table shows isAudio accepting a source of that type.
    EXPECT_FALSE(SourceTypes::isAudio(QStringLiteral("audio3")));
}

TEST(SourceStates, FilesCopyEditSyncAndLive)
{
    const struct {
        const char* source;
        // The rows show which field decides. Plain "audio" is live unless its remote_url ends in
        // webm, whereas "audio2" with a webm address follows is_live. An uploaded recording is not
        // live even when is_live is true, and is_local makes a text read-only.
        bool pdfFile, copyable, editable, sync, live;
    } cases[] = {
        { R"({"type":""})", false, true, true, true, false },
        { R"({"type":"text2","is_local":true})", false, true, false, true, false },
        { R"({"type":"pdf2","payload":{"remote_url":""}})", true, false, false, true, false },
        { R"({"type":"pdf2"})", false, true, true, true, false },
        { R"({"type":"image"})", false, false, false, true, false },
        { R"({"type":"web"})", false, true, false, true, false },
        { R"({"type":"audio"})", false, true, false, false, true },
        { R"({"type":"audio","payload":{"remote_url":"https://x/a.webm"}})", false, true, false, false, false },
        { R"({"type":"audio","payload":{"remote_url":"https://x/a.m4a"}})", false, true, false, false, true },
        { R"({"type":"audio2","payload":{"is_live":false,"is_sync":true}})", false, true, false, true, false },
        { R"({"type":"audio2","payload":{"is_live":true,"remote_url":"a.webm"}})", false, true, false, false, true },
        { R"({"type":"uploaded_audio2","payload":{"is_live":true}})", false, true, false, false, false },
        { R"({"type":"youtube2","payload":{"is_sync":true}})", false, true, false, true, false },
    };
    for (const auto& c : cases) {
        const SourceModel source = sourceOf(c.source);
        EXPECT_EQ(SourceTraits::isPdfFile(source), c.pdfFile) << c.source;
        EXPECT_EQ(SourceTraits::copyable(source), c.copyable) << c.source;
        EXPECT_EQ(SourceTraits::editable(source), c.editable) << c.source;
        EXPECT_EQ(SourceTraits::isSync(source), c.sync) << c.source;
        EXPECT_EQ(SourceTraits::isLiveTranscript(source), c.live) << c.source;
    }
}

TEST(SourceStates, TranscriptionJobAndStorageAddress)
{
    const struct {
        const char* source;
        // An unknown word such as "done" reads as unset. The stat is taken from the payload for
        // other types too, as the text2 row shows.
        WStat stat;
        // Tells a missing address from one that is present. With both addresses given, youtube2
        // answers with remote_url "r" and youtube with url "v".
        std::optional<QString> storage;
        // An explicit stat outranks the address: loading means transcribing even with a url, and
        // success or error ends it even without one. With no stat, a finished recording counts as
        // transcribing until a url arrives.
        bool transcribing;
    } cases[] = {
        { R"({"type":"audio2","payload":{"is_live":false}})", WStat::unset, std::nullopt, true },
        { R"({"type":"audio2","payload":{"is_live":false,"url":""}})", WStat::unset, QString(), true },
        { R"({"type":"audio2","payload":{"is_live":false,"url":"u"}})", WStat::unset, QStringLiteral("u"), false },
        { R"({"type":"audio2","payload":{"is_live":false,"transcribe":{"stat":"error"}}})", WStat::error, std::nullopt,
            false },
        { R"({"type":"audio2","payload":{"is_live":true}})", WStat::unset, std::nullopt, false },
        { R"({"type":"uploaded_audio2","payload":{"transcribe":{"stat":"loading"},"url":"u"}})", WStat::loading,
            QStringLiteral("u"), true },
        { R"({"type":"audio3","payload":{"transcribe":{"stat":"success"}}})", WStat::success, std::nullopt, false },
        { R"({"type":"audio3","payload":{"transcribe":{"stat":"done"}}})", WStat::unset, std::nullopt, false },
        { R"({"type":"audio3"})", WStat::unset, std::nullopt, true },
        { R"({"type":"youtube2","payload":{"remote_url":"r","url":"v"}})", WStat::unset, QStringLiteral("r"), false },
        { R"({"type":"youtube","payload":{"remote_url":"r","url":"v"}})", WStat::unset, QStringLiteral("v"), false },
        { R"({"type":"text2","payload":{"transcribe":{"stat":"loading"}}})", WStat::loading, std::nullopt, true },
    };
    for (const auto& c : cases) {
        const SourceModel source = sourceOf(c.source);
        EXPECT_EQ(SourceTraits::uploadedAudioTranscribeStat(source), c.stat) << c.source;
        EXPECT_EQ(SourceTraits::transcriptStorageUrl(source), c.storage) << c.source;
        EXPECT_EQ(SourceTraits::isTranscribing(source), c.transcribing) << c.source;
    }
}

TEST(SourceStates, AudioStatusKeysAndLanguages)
{
    // Runs one step beyond each end: 0 leaves the status unset and 5 belongs to none of the four
    // states, so all four answers must be false there.
    for (int status = 0; status <= 5; ++status) {
        SourceModel source = sourceOf(R"({"type":"audio2","payload":{}})");
        if (status)
            source.payload->audio_status = status;
        EXPECT_EQ(SourceTraits::isCompressingTranscriptAudio(source), status == 1);
        EXPECT_EQ(SourceTraits::isUploadingTranscriptAudio(source), status == 2);
        EXPECT_EQ(SourceTraits::isUploadedTranscriptAudio(source), status == 3);
        EXPECT_EQ(SourceTraits::isStartingTranscript(source), status == 4);
    }
    // The key joins type and notebook, so sources of the same type in one notebook share it.
    EXPECT_EQ(SourceTraits::cacheKey(sourceOf(R"({"type":"pdf2","nid":7})")), QStringLiteral("source_pdf2_7"));

    // Interface language English here: the default code is en-US.
    EXPECT_EQ(SourceTraits::transcriptLang(sourceOf(R"({"type":"audio2"})")), QStringLiteral("en-US"));
    // The lookup falls back in steps: translated_lang if given, then lang, then the default of the
    // interface language.
    EXPECT_EQ(SourceTraits::translatedLang(sourceOf(R"({"type":"audio2","payload":{}})")), QStringLiteral("en-US"));
    EXPECT_EQ(SourceTraits::translatedLang(sourceOf(R"({"type":"audio2","payload":{"lang":"ja-JP"}})")),
        QStringLiteral("ja-JP"));
    EXPECT_EQ(SourceTraits::translatedLang(
                  sourceOf(R"({"type":"audio2","payload":{"lang":"ja-JP","translated_lang":"de-DE"}})")),
        QStringLiteral("de-DE"));
}

class TranscribingProcess : public ::testing::Test {
protected:
    // A fixed time makes elapsed time exact, so the expected fractions can be worked out by hand.
    static constexpr qint64 kNow = 1'700'000'000'000;
    void SetUp() override
    {
        WDayUtils::setClockForTesting([] { return kNow; });
    }
    // The clock is process-wide; without this, later tests would go on reading the fixed time.
    void TearDown() override { WDayUtils::setClockForTesting({}); }

    // Ages are given in milliseconds before kNow, and a negative age lies in the future. Without
    // an age, created_time stays unset.
    static SourceModel source(const char* type, std::optional<qint64> status, std::optional<qint64> duration,
        std::optional<qint64> createdAgoMs)
    {
        SourceModel s;
        s.type = QString::fromLatin1(type);
        s.payload = SourceModel::Payload {};
        s.payload->audio_status = status;
        s.payload->duration = duration;
        if (createdAgoMs)
            s.created_time = WDateTime::fromMillisecondsSinceEpoch(kNow - *createdAgoMs);
        return s;
    }
};

TEST_F(TranscribingProcess, PhasesAtFixedClocks)
{
    const struct {
        const char* type;
        std::optional<qint64> status, duration, createdAgo;
        // The phases follow one another: compressing up to 0.1, uploading from 0.11 to 0.3,
        // transcribing from 0.31 to 0.95. Half of an upload's expected 165000 ms gives 0.11 + 0.19
        // * 0.5 = 0.205. A 60-second recording created just now has already counted 60000 ms of
        // 93600, about 0.72.
        double expected;
    } cases[] = {
        // A fresh upload waiting for the server: the start of the transcribing phase.
        { "uploaded_audio2", 4, 60, 0, 0.31 },
        { "uploaded_audio2", std::nullopt, std::nullopt, std::nullopt, 0.31 },
        // Compressing: m = 1 for 10 s; a minute in gives the phase's full 0.1; a start never below 0.04.
        { "audio2", 1, 10, -10000, 0.04 }, // stamped in the future: nothing elapsed
        { "uploaded_audio2", 1, std::nullopt, 0, 0.04 },
        { "uploaded_audio2", 1, std::nullopt, 30000, 0.05 },
        { "uploaded_audio2", 1, std::nullopt, 600000, 0.1 },
        // Uploading a 61-minute file: m = 3, unit 55000.
        { "uploaded_audio2", 2, 3660, 82500, 0.11 + 0.19 * 82500.0 / (3 * 55000) },
        { "uploaded_audio2", 2, 3660, 10000000, 0.3 },
        { "uploaded_audio2", 2, 10, 40000, 0.3 },
        // Recordings count from when the audio began (created − duration), with k = 2.6.
        { "audio2", 3, 600, 0, 0.95 },
        { "audio2", 3, 60, 0, 0.31 + 0.64 * 60000.0 / (36000 * 2.6) },
        { "audio2", 4, 60, 1000000000, 0.95 },
        { "uploaded_audio2", 3, 60, 1000000000, 0.95 },
    };
    for (const auto& c : cases) {
        const double got = SourceTraits::transcribingProcess(source(c.type, c.status, c.duration, c.createdAgo));
        // The clamp mirrors the limits of the result, though the rows already lie within them. The
        // small tolerance absorbs floating-point rounding, and -1 in the message stands for a
        // missing status.
        EXPECT_NEAR(got, std::clamp(c.expected, 0.04, 0.98), 1e-9) << c.type << " " << c.status.value_or(-1);
        EXPECT_LE(got, 0.98);
    }
}

TEST(SourceLanguages, TheDefaultFollowsTheInterfaceLanguage)
{
    WLocaleUtils& locales = WLocaleUtils::instance();
    // Replaces stored and device languages with fixed answers, so the outcome does not depend on
    // the machine and nothing is saved.
    locales.setSources({ .readStoredLanguage = [] { return std::optional<QString>(); },
        .storeLanguage = [](const QString&) {},
        .deviceLocale = [] { return WLocale("en", "US"); } });
    // French without a country still gets fr-FR, and Spanish falls back to en-US.
    const std::vector<std::pair<WLocale, QString>> cases {
        { WLocale("ja", "JP"), "ja-JP" },
        { WLocale("fr"), "fr-FR" },
        { WLocale("de", "DE"), "de-DE" },
        { WLocale("es"), "en-US" },
        { WLocale("en", "US"), "en-US" },
    };
    for (const auto& [locale, expected] : cases) {
        // Waits until the locale is in force, because the helpers below read it from the shared
        // instance.
        QCoro::waitFor(locales.setStartLocale(locale));
        EXPECT_EQ(WLocaleUtilsExtension::getStartAwsLanguage(), expected) << locale.toLanguageTag().toStdString();
        EXPECT_EQ(SourceTraits::transcriptLang(sourceOf(R"({"type":"audio2","payload":{}})")), expected);
    }
    // Both singletons outlive this test, and the language checks above expect an English
    // interface.
    locales.resetForTesting();
    WI18n::instance().resetForTesting();
}
