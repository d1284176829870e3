/*
 * Checks how speech is initialised, configured, toggled and reported to the user, against a fake
 * engine that logs its calls as strings. Speech that should stay pending is started with watch and
 * ended by finishSpeaking or by a stop; await serves the calls that settle by themselves. The
 * toggle sits on top of the speech object and remembers the text being read, so the tests compare
 * that memory with the engine's log.
 */
#include "chat_fixture.h"

#include "chat/tts/tts_utils.h"
#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_platform_failure.h"
#include "platform/fake/w_fake_speech_engine.h"
#include "platform/speech/w_qt_speech_engine.h"

#include <QLocale>

using namespace chattest;

namespace {

class TtsUtilsTest : public ::testing::Test {
protected:
    // Must stay above tts: members are initialised in declaration order, and tts is built from
    // this pointer. GoogleTest makes a new fixture for each test, so log and initialisation start
    // afresh.
    std::shared_ptr<WFakeSpeechEngine> engine = std::make_shared<WFakeSpeechEngine>();
    TtsUtils tts { engine };
};

} // namespace

TEST_F(TtsUtilsTest, AwaitCompletionIsSwitchedOnOnce)
{
    auto first = testsupport::watch(tts.speak("one"));
    // Checked right after the call, so both engine calls have to be made before speak first
    // suspends, with the switch ahead of the text.
    EXPECT_EQ(engine->calls, (QStringList { "awaitSpeakCompletion:true", "speak:one" }));
    EXPECT_FALSE(first->done) << "completes when speaking ends";
    engine->finishSpeaking();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    auto second = testsupport::watch(tts.speak("two"));
    engine->finishSpeaking();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
    EXPECT_EQ(engine->calls.count("awaitSpeakCompletion:true"), 1);
}

TEST_F(TtsUtilsTest, FailedInitialisationIsTriedAgain)
{
    // One queued failure hits the first engine call, the initialisation. It leaves the object
    // uninitialised, so the second speak initialises again and succeeds because the queue is
    // empty.
    engine->failures.push_back(WPlatformError("tts_unavailable", "none"));
    EXPECT_THROW(await(tts.speak("x")), WPlatformFailure);
    EXPECT_FALSE(tts.initialized());
    auto again = testsupport::watch(tts.speak("x"));
    EXPECT_TRUE(tts.initialized());
    engine->finishSpeaking();
    ASSERT_TRUE(testsupport::waitUntil([&] { return again->done; }));
}

TEST_F(TtsUtilsTest, ConfigureMatchesListedLanguagesIgnoringCase)
{
    const struct {
        QString tag;
        std::optional<QString> language;
    } cases[] { { "de-de", QString("de-DE") }, { "ZH-cn", QString("zh-CN") }, { "fr-FR", std::nullopt } };
    for (const auto& c : cases) {
        // Cleared for each case, otherwise zh-CN from the second would still be there when fr-FR
        // expects no language to be set.
        engine->language.reset();
        await(tts.configure(c.tag));
        EXPECT_EQ(engine->language, c.language) << c.tag.toStdString();
    }
    EXPECT_EQ(engine->calls.count("awaitSpeakCompletion:true"), 1);
    // The tag has a hyphen, unlike QLocale::name, which gives en_US.
    EXPECT_EQ(WQtSpeechEngine::tagOf(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("en-US"));
}

TEST_F(TtsUtilsTest, ToggleStopsTheOtherAnswerAndSilencesTheSameOne)
{
    TtsToggle toggle(tts);
    auto a = testsupport::watch(toggle.handleTts("**Answer** A"));
    EXPECT_EQ(toggle.speakingText(), QStringLiteral("Answer A")) << "read as plain text";
    // Drops the calls made for A, so the next comparison sees only the change to B.
    engine->calls.clear();

    // B while A is read: A stops, B starts.
    auto b = testsupport::watch(toggle.handleTts("Answer B"));
    // finishSpeaking is not called here: the stop alone has to complete A's pending speech.
    ASSERT_TRUE(testsupport::waitUntil([&] { return a->done; }));
    EXPECT_EQ(engine->calls, (QStringList { "stop", "speak:Answer B" }));
    EXPECT_EQ(toggle.speakingText(), QStringLiteral("Answer B"));

    // B again: stops and starts nothing.
    engine->calls.clear();
    auto again = testsupport::watch(toggle.handleTts("Answer B"));
    // The second tap ends two tasks, its own and the reading of B that it interrupts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return again->done && b->done; }));
    EXPECT_EQ(engine->calls, (QStringList { "stop" }));
    EXPECT_EQ(toggle.speakingText(), std::nullopt);
}

TEST_F(TtsUtilsTest, AFailureForgetsTheTextAndIsPassedOn)
{
    TtsToggle toggle(tts);
    auto a = testsupport::watch(toggle.handleTts("Answer A"));
    // Passing a message makes the pending speech end as a failure instead of a normal finish.
    engine->finishSpeaking(QStringLiteral("audio device lost"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return a->done; }));
    EXPECT_TRUE(a->failure);
    EXPECT_EQ(toggle.speakingText(), std::nullopt);
    // The next tap reads it again rather than taking it for a second tap.
    auto again = testsupport::watch(toggle.handleTts("Answer A"));
    EXPECT_EQ(engine->calls.last(), QStringLiteral("speak:Answer A"));
    engine->finishSpeaking();
    ASSERT_TRUE(testsupport::waitUntil([&] { return again->done; }));
    EXPECT_EQ(toggle.speakingText(), std::nullopt);
}

// A tap on an answer says why nothing is heard: no sound output, or no voices to read with.
TEST_F(TtsUtilsTest, ReadingAloudWithoutSoundOutputOrVoicesSaysSo)
{
    const struct {
        const char* name;
        bool output;
        bool engineFails;
        QLatin1StringView told;
    } cases[] = {
        { "no sound output", false, false, Msg::widgetsPlayerNoSoundOutput },
        { "no voices", true, true, Msg::widgetsPlayerReadAloudUnavailable },
    };
    // The first case has a working engine but no output; the second has output, but its engine
    // fails at initialisation. Each must give its own message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto voices = std::make_shared<WFakeSpeechEngine>();
        if (c.engineFails)
            voices->failures.push_back(WPlatformError("tts_unavailable", "No speech engine is installed."));
        TtsUtils silent(voices, [&c] { return c.output; });
        TtsToggle toggle(silent);
        // The overlay is a shared instance, so an older toast has to go before the one found below
        // can be credited to this reading.
        WLoadingUtils::dismiss();
        auto reading = testsupport::watch(toggle.readAloud("Answer A"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return reading->done; }));
        // Unlike handleTts, which passes a failure on, readAloud completes normally and turns it
        // into a toast.
        EXPECT_FALSE(reading->failure);
        EXPECT_FALSE(voices->calls.contains(QStringLiteral("speak:Answer A")));
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->kind, WOverlayRequest::Kind::toast);
        EXPECT_EQ(shown->text, wTr(c.told));
        EXPECT_EQ(toggle.speakingText(), std::nullopt);
    }
    WLoadingUtils::dismiss();
}
