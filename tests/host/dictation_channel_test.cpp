// Dictation end to end on this machine: SttUtils over the dictation channels, served by the
// offline recogniser listening to a WAV file through the recorder's input.
#include "engine/local_messenger.h"
#include "host/w_dictation_plugin.h"
#include "data/catalog/app_message_keys.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "platform/speech/w_speech_recognition.h"
#include "platform/speech/w_speech_recognition_channel.h"
#include "support/flite_speech.h"
#include "support/wait.h"
#include "ui_kit/speech/stt_utils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using testsupport::await;
using testsupport::waitUntil;

namespace {

using Json = nlohmann::ordered_json;

// Joins both ends of the dictation channels in one process: the plugin takes the messenger's host
// side, and the channel installed in WSpeechRecognition takes its app side. That instance and
// SttUtils are shared by the whole process, so TearDown has to undo both before the next test.
class DictationChannelTest : public ::testing::Test {
protected:
    void start(const QString& input)
    {
        WDictationPlugin::Options options;
        options.input = WAudioInputSpec::parse(input);
        plugin = std::make_unique<WDictationPlugin>(messenger.hostSide(), options);
        WSpeechRecognition::setInstance(std::make_shared<WSpeechRecognitionChannel>(&messenger.appSide()));
    }
    void TearDown() override
    {
        // The installed channel was built on the address of messenger's app side, and messenger
        // dies with the fixture, so the shared instance is cleared here first.
        WSpeechRecognition::setInstance(nullptr);
        SttUtils::instance().resetForTest();
        plugin.reset();
        // Runs after each test, so the directory that one test sets cannot reach the next one in
        // the same process.
        qunsetenv("OSTREL_SPEECH_MODEL_DIR");
    }

    QTemporaryDir dir;
    engine::LocalMessenger messenger;
    // Declared after messenger, so it is destroyed before the messenger whose host side it was
    // given.
    std::unique_ptr<WDictationPlugin> plugin;
};

TEST_F(DictationChannelTest, ASpokenSentenceEndsInOneDoneHoldingIt)
{
    const QString sentence = QStringLiteral("please call me back tomorrow morning");
    const QByteArray speech = testsupport::fliteSpeech(sentence);
    ASSERT_FALSE(speech.isEmpty());
    const QString wav = dir.filePath(QStringLiteral("dictation.wav"));
    // Six seconds of silence after it: the run ends on the pause, not at the end of the file.
    ASSERT_TRUE(testsupport::writePcmWav(wav, testsupport::silencePcm(0.3) + speech + testsupport::silencePcm(6)));
    start(QStringLiteral("wav?pace=burst&file=") + wav);

    EXPECT_TRUE(await(SttUtils::instance().requestPermission()));
    WStream<Json> events = await(SttUtils::instance().start());
    // The listener writes to these three by reference, so they are declared before the
    // subscription and destroyed after it.
    QStringList types;
    QStringList done;
    QString lastData;
    auto subscription = events.listen([&](const Json& e) {
        const QString type = QString::fromStdString(e["type"].get<std::string>());
        types.append(type);
        if (type == QLatin1String("done"))
            done.append(QString::fromStdString(e["data"].get<std::string>()));
        if (type == QLatin1String("data"))
            lastData = QString::fromStdString(e["data"].get<std::string>());
    });
    ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }));
    // Let anything late arrive before counting.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(types.contains(QStringLiteral("data")));
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(testsupport::wordsMatch(sentence, done.first())) << done.first().toStdString();
    // Each data event overwrites lastData, so this compares only the last one, which has to equal
    // the final text exactly.
    EXPECT_EQ(lastData, done.first());
}

TEST_F(DictationChannelTest, WithoutAModelThereIsNoRecogniser)
{
    // Set before start() builds the plugin, so the directory is in place whenever it is read.
    qputenv("OSTREL_SPEECH_MODEL_DIR", "/nonexistent/speech-model");
    start(QStringLiteral("none"));
    try {
        await(SttUtils::instance().start());
        // Reached only when await did not throw; FAIL() then leaves the test at once.
        FAIL() << "started without a model";
    } catch (const WException& error) {
        // The user reads why; the service's own words stay in the details.
        EXPECT_EQ(error.type, QStringLiteral("recognizerNotAvailable"));
        EXPECT_EQ(error.message, wTr(Msg::utilsSttSpeechModelMissing));
        // Missing details become an empty string, so the check fails instead of throwing.
        EXPECT_TRUE(error.details.value_or(QString()).contains(QStringLiteral("recognizerNotAvailable")));
    }
}

} // namespace
