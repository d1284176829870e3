// The offline recogniser behind the device recogniser channels, fed flite's speech.
#include "engine/event_channel.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "host/speech/w_ios_emit_plugin.h"
#include "host/speech/w_speech_models.h"
#include "support/flite_speech.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using testsupport::fliteSpeech;
using testsupport::silencePcm;
using testsupport::waitUntil;
using testsupport::wordsMatch;

namespace {

const QString kSpeechFirst = QStringLiteral("please call me back tomorrow morning");
const QString kSpeechSecond = QStringLiteral("the meeting starts at nine");

// Holds both ends of one in-process messenger: the channels speak as the app, the plug-in answers
// as the host. Events gather in received, in order of arrival, and the tests wait on that list
// instead of on single callbacks.
class IosEmitPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin = std::make_unique<WIosEmitPlugin>(messenger.hostSide());
        // Listening starts after the plug-in is built, so there is a host end to take the request.
        // Each event is kept whole as a map and sorted later by ofType.
        events.listen({}, { [this](const QCborValue& e) { received.append(e.toMap()); }, {}, {} });
    }
    void TearDown() override
    {
        // Cancelled while the plug-in still exists, so the host end is there for the cancel as it
        // was for the listen.
        events.cancel();
        plugin.reset();
        // The first test points this variable at a missing folder. Left set, it would reach later
        // tests in the same process.
        qunsetenv("OSTREL_SPEECH_MODEL_DIR");
    }

    // Turns the asynchronous call into a blocking one by waiting until the reply callback fills
    // result. When no reply comes in time, the test is marked failed and an undefined value is
    // returned, so callers reading it get empty strings or maps.
    QCborValue call(const QString& method, const QCborValue& args = QCborMap())
    {
        std::optional<QCborValue> result;
        methods.invokeMethod(method, args, [&](const engine::MethodResponse& r) { result = r.result; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << method.toStdString();
        return result.value_or(QCborValue());
    }

    QJsonObject isOk(const QString& locale)
    {
        QCborMap args;
        args.insert(QStringLiteral("locale"), locale);
        return QJsonDocument::fromJson(call(QStringLiteral("isOk"), args).toString().toUtf8()).object();
    }

    // Sends the PCM as the app does: 2 recorder chunks per "transcribe".
    void transcribe(const QByteArray& pcm)
    {
        // Two chunks of 2048 samples at 2 bytes each make 8192 bytes, about 0.085 s at 96000 bytes
        // per second. The last piece may be shorter, since mid() stops at the end of the data.
        constexpr qsizetype pair = 2 * 2048 * 2;
        for (qsizetype at = 0; at < pcm.size(); at += pair) {
            QCborMap args;
            args.insert(QStringLiteral("data"), pcm.mid(at, pair));
            // No reply is awaited, so the whole recording is queued far faster than real time.
            // Results are awaited through the events.
            methods.invokeMethod(QStringLiteral("transcribe"), args);
        }
    }

    // Partials and finals share the type "transcribe_data", and a confidence on the first word is
    // what marks a final. An event without words therefore counts as a partial.
    QList<QCborMap> ofType(bool final) const
    {
        QList<QCborMap> found;
        for (const QCborMap& event : received) {
            if (event.value(QStringLiteral("type")).toString() != QLatin1String("transcribe_data"))
                continue;
            const QCborArray words
                = event.value(QStringLiteral("data")).toMap().value(QStringLiteral("words")).toArray();
            const bool hasConfidence = !words.isEmpty() && words.first().toMap().contains(QStringLiteral("confidence"));
            if (hasConfidence == final)
                found.append(event);
        }
        return found;
    }

    static QString textOf(const QCborMap& event)
    {
        return event.value(QStringLiteral("data")).toMap().value(QStringLiteral("text")).toString();
    }

    // Declared first and so destroyed last: the channels and the plug-in hold on to its two sides.
    engine::LocalMessenger messenger;
    engine::MethodChannel methods { &messenger.appSide(), QStringLiteral("ios_emit_method") };
    engine::EventChannel events { &messenger.appSide(), QStringLiteral("ios_emit") };
    std::unique_ptr<WIosEmitPlugin> plugin;
    QList<QCborMap> received;
};

TEST_F(IosEmitPluginTest, IsOkTellsWhetherTheLocalesModelLoads)
{
    EXPECT_TRUE(WSpeechModels::locales().contains(QStringLiteral("en-US")));
    const QJsonObject ok = isOk(QStringLiteral("en-US"));
    EXPECT_EQ(ok.value(QStringLiteral("type")).toString(), QStringLiteral("success"));
    EXPECT_EQ(ok.value(QStringLiteral("data")), QJsonValue(true));
    // An unknown locale is answered with data false, the same shape of reply as a success.
    EXPECT_EQ(isOk(QStringLiteral("xx-YY")).value(QStringLiteral("data")), QJsonValue(false));

    // A fresh plug-in on a machine without the model.
    plugin.reset();
    // Set between the two plug-ins, so that the new one does all its model lookup under the
    // changed folder.
    qputenv("OSTREL_SPEECH_MODEL_DIR", "/nonexistent/speech-model");
    plugin = std::make_unique<WIosEmitPlugin>(messenger.hostSide());
    EXPECT_EQ(isOk(QStringLiteral("en-US")).value(QStringLiteral("data")), QJsonValue(false));
}

TEST_F(IosEmitPluginTest, ASentenceGivesPartialsThenOneMatchingFinal)
{
    const QByteArray speech = fliteSpeech(kSpeechFirst);
    ASSERT_FALSE(speech.isEmpty());
    QCborMap init;
    init.insert(QStringLiteral("key"), QStringLiteral("k1"));
    init.insert(QStringLiteral("locale"), QStringLiteral("en-US"));
    call(QStringLiteral("init"), init);
    // The leading half second moves the first word away from zero, which the timestamp check below
    // needs. The trailing 1.5 s gives the recogniser the pause that ends the sentence, as no more
    // audio follows.
    transcribe(silencePcm(0.5) + speech + silencePcm(1.5));
    ASSERT_TRUE(waitUntil([&] { return !ofType(true).isEmpty(); }));
    call(QStringLiteral("dispose"));

    const QList<QCborMap> partials = ofType(false);
    ASSERT_FALSE(partials.isEmpty());
    for (const QCborMap& partial : partials) {
        const QCborArray words = partial.value(QStringLiteral("data")).toMap().value(QStringLiteral("words")).toArray();
        // Partials carry no real word times: their first word is at 0.0 although the speech starts
        // near 0.5 s.
        EXPECT_EQ(words.first().toMap().value(QStringLiteral("timestamp")).toDouble(), 0.0);
        EXPECT_EQ(partial.value(QStringLiteral("key")).toString(), QStringLiteral("k1"));
    }
    const QList<QCborMap> finals = ofType(true);
    // Counted after "dispose", so a second final produced while closing down would show up here as
    // well.
    ASSERT_EQ(finals.size(), 1);
    EXPECT_TRUE(wordsMatch(kSpeechFirst, textOf(finals[0]))) << textOf(finals[0]).toStdString();
    const QCborArray words = finals[0].value(QStringLiteral("data")).toMap().value(QStringLiteral("words")).toArray();
    const QCborMap first = words.first().toMap();
    // Seconds since "init": the speech began after half a second of silence.
    EXPECT_NEAR(first.value(QStringLiteral("timestamp")).toDouble(), 0.5, 0.3);
    EXPECT_GT(first.value(QStringLiteral("duration")).toDouble(), 0.0);
    EXPECT_GT(first.value(QStringLiteral("confidence")).toDouble(), 0.00001);
}

TEST_F(IosEmitPluginTest, TwoSentencesApartGiveTwoFinals)
{
    const QByteArray first = fliteSpeech(kSpeechFirst);
    const QByteArray second = fliteSpeech(kSpeechSecond);
    ASSERT_FALSE(first.isEmpty());
    // No locale is passed, so this also covers an "init" that leaves the choice to the plug-in.
    call(QStringLiteral("init"), QCborMap { { QStringLiteral("key"), QStringLiteral("k2") } });
    transcribe(first + silencePcm(1.5) + second + silencePcm(1.5));
    // Waits for two or more, and the exact count is checked after "dispose". A sentence split in
    // two would fail there.
    ASSERT_TRUE(waitUntil([&] { return ofType(true).size() >= 2; }));
    call(QStringLiteral("dispose"));
    const QList<QCborMap> finals = ofType(true);
    ASSERT_EQ(finals.size(), 2);
    EXPECT_TRUE(wordsMatch(kSpeechFirst, textOf(finals[0]))) << textOf(finals[0]).toStdString();
    EXPECT_TRUE(wordsMatch(kSpeechSecond, textOf(finals[1]))) << textOf(finals[1]).toStdString();
    const auto startOf = [](const QCborMap& event) {
        return event.value(QStringLiteral("data"))
            .toMap()
            .value(QStringLiteral("words"))
            .toArray()
            .first()
            .toMap()
            .value(QStringLiteral("timestamp"))
            .toDouble();
    };
    // Times run on from "init" across sentences. If the first speech has 192000 bytes, it lasts
    // 192000 / 96000 = 2 s, and with the 1.5 s pause the second should start near 3.5 s.
    EXPECT_NEAR(startOf(finals[1]), double(first.size()) / 96000 + 1.5, 0.4);
}

} // namespace
