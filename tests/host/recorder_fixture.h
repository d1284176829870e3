/*
 * Drives one recorder plugin as a client would, over an in-process messenger whose host side
 * serves the plugin and whose app side holds the method and event channels. open() builds the
 * plugin and starts listening, call() sends a method and waits for its JSON reply, and take()
 * sorts what arrives into PCM data and other events. The recorder's clock moves only through
 * advance(), so a test starts a recording, moves the clock, waits or syncs, and then checks the
 * lists. start() and resume() first wait until a generated input is attached to the clock, as it
 * would miss earlier ticks.
 */
#pragma once

#include "engine/event_channel.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "host/w_recorder_clock.h"
#include "host/w_recorder_mac_os_plugin.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

// A method's argument map.
inline QCborMap recorderArgs(std::initializer_list<std::pair<const char*, QCborValue>> items)
{
    QCborMap map;
    for (const auto& [key, value] : items)
        map.insert(QLatin1String(key), value);
    return map;
}

// One recorder served on an in-process messenger, driven from the library's end of the channels,
// on a manual clock.
class RecorderTest : public ::testing::Test {
protected:
    void open(const QString& input, const QString& encoder = QStringLiteral("ffmpeg"))
    {
        WRecorderMacOSPlugin::Options options;
        options.clock = &clock;
        options.input = WAudioInputSpec::parse(input);
        options.encoder = encoder;
        // True for inputs that run on the manual clock, such as "sine". Waiting for tickers with a
        // system, absent or burst input could run into the time limit, so the waits are skipped
        // for them.
        m_paced = options.input.kind != WAudioInputSpec::Kind::System
            && options.input.kind != WAudioInputSpec::Kind::None && !options.input.burst;
        recorder = std::make_unique<WRecorderMacOSPlugin>(messenger.hostSide(), options);
        events.listen({}, { [this](const QCborValue& e) { take(e.toMap()); }, {}, {} });
        sync();
    }

    void TearDown() override
    {
        events.cancel();
        recorder.reset();
    }

    QJsonObject call(const QString& method, const QCborMap& args = {})
    {
        std::optional<QString> text;
        methods.invokeMethod(method, args, [&](const engine::MethodResponse& r) { text = r.result.toString(); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return text.has_value(); })) << method.toStdString();
        // The reply is JSON text inside the channel's result. After a timeout the "{}" gives an
        // empty object, so a test fails on its checks instead of reading an empty optional.
        return QJsonDocument::fromJson(text.value_or(QStringLiteral("{}")).toUtf8()).object();
    }

    // Every event sent before this returns has arrived.
    void sync() { call(QStringLiteral("ping")); }

    QJsonObject start(const QString& name, QCborMap args = {})
    {
        // The path goes in last and replaces one given in args.
        args.insert(QStringLiteral("path"), path(name));
        const QJsonObject reply = call(QStringLiteral("startRecording"), args);
        // A refused start attaches no input, so waiting for its ticks would only time out.
        if (reply.value("type") == QLatin1String("success"))
            waitForInput();
        return reply;
    }

    // Pauses; a generated input has stopped taking ticks when this returns.
    QJsonObject pause()
    {
        const QJsonObject reply = call(QStringLiteral("pauseRecording"));
        if (m_paced) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return clock.activeTickers() == 0; }));
        }
        return reply;
    }

    QJsonObject resume()
    {
        const QJsonObject reply = call(QStringLiteral("resumeRecording"));
        if (reply.value("data") == true)
            waitForInput();
        return reply;
    }

    // A generated input keeps time from the command, but takes the clock's ticks only once its
    // thread has started it: wait for that before moving the clock.
    void waitForInput()
    {
        if (m_paced) {
            // One ticker is the recorder's state timer and the other the input, so one alone is
            // not enough.
            EXPECT_TRUE(testsupport::waitUntil([&] { return clock.activeTickers() >= 2; }));
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void advance(double seconds) { clock.advance(std::chrono::nanoseconds(std::llround(seconds * 1e9))); }

    bool waitForChunks(qsizetype count)
    {
        return testsupport::waitUntil([&] { return chunkSizes.size() >= count; });
    }

    bool waitForEvent(const QString& type, int count = 1)
    {
        // Counts from the last time the test cleared seen, not from this call.
        return testsupport::waitUntil([&] { return ofType(type).size() >= count; }, 15000);
    }

    QList<QCborMap> ofType(const QString& type) const
    {
        QList<QCborMap> list;
        for (const QCborMap& e : seen)
            if (e.value(QLatin1String("type")).toString() == type)
                list.append(e.value(QLatin1String("data")).toMap());
        return list;
    }

    QStringList types() const
    {
        QStringList list;
        for (const QCborMap& e : seen)
            list.append(e.value(QLatin1String("type")).toString());
        return list;
    }

    static double amplitude(const QCborMap& state, const char* which)
    {
        // A missing entry reads as 0.0, which is full scale and not the floor.
        return state.value(QLatin1String("amplitude")).toMap().value(QLatin1String(which)).toDouble();
    }

    // The messenger and the clock are declared before the recorder that uses them, so they are
    // destroyed after it.
    engine::LocalMessenger messenger;
    WManualRecorderClock clock;
    std::unique_ptr<WRecorderMacOSPlugin> recorder;
    engine::MethodChannel methods { &messenger.appSide(), QStringLiteral("w_recorder_ios_method") };
    engine::EventChannel events { &messenger.appSide(), QStringLiteral("w_recorder_ios_event") };
    QList<QCborMap> seen; // every event but "data"
    QByteArray pcm; // the "data" bytes in order
    QList<qsizetype> chunkSizes;
    QTemporaryDir dir;

private:
    bool m_paced = false;

    void take(const QCborMap& event)
    {
        if (event.value(QLatin1String("type")).toString() == QLatin1String("data")) {
            const QByteArray bytes = event.value(QLatin1String("data")).toByteArray();
            chunkSizes.append(bytes.size());
            pcm += bytes;
            return;
        }
        seen.append(event);
    }
};
