// Loaded by the real Ostrel in tests: prints what it sees of the host, line by
// line on stdout, then quits the application.
#include "engine/event_channel.h"
#include "engine/host_context.h"
#include "engine/method_channel.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// Flushed line by line because stdout is fully buffered when it goes to a pipe: a test reading
// along would otherwise see nothing until exit.
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A chain in which each step starts the next: ping, its reply, listen, the first event, cancel,
// one more call, a short wait, exit. If one link gives no answer the chain stops, and the
// application is not ended from here.
struct Probe {
    engine::MethodChannel methods;
    engine::EventChannel events;
    int eventsSeen = 0;

    explicit Probe(engine::BinaryMessenger* m)
        : methods(m, QStringLiteral("w_recorder_ios_method")), events(m, QStringLiteral("w_recorder_ios_event"))
    {
    }

    void run()
    {
        methods.invokeMethod(QStringLiteral("ping"), {}, [this](const engine::MethodResponse& r) {
            say(QStringLiteral("ping: ") + r.result.toString());
            listen();
        });
    }

    void listen()
    {
        // The handler is in place before "stopRecording" is sent, so an event caused by that call
        // is not missed.
        events.listen({}, {[this](const QCborValue& e) {
                               ++eventsSeen;
                               say(QStringLiteral("event: %1 %2").arg(e[QStringLiteral("type")].toString(),
                                                                      e[QStringLiteral("data")][QStringLiteral("state")].toString()));
                               cancelThenCallAgain();
                           },
                           {}, {}});
        methods.invokeMethod(QStringLiteral("stopRecording"), {});
    }

    void cancelThenCallAgain()
    {
        // Cancelled from inside the event callback itself. The same call as before is then
        // repeated, to see whether its event still gets through.
        events.cancel();
        methods.invokeMethod(QStringLiteral("stopRecording"), {}, [this](const engine::MethodResponse&) {
            // An event may come later than the reply, so 100 ms are left for a stray one. The
            // first event is expected and is subtracted: eventsSeen of 1 prints 0.
            QTimer::singleShot(100, [this] {
                say(QStringLiteral("events after cancel: %1").arg(eventsSeen - 1));
                QCoreApplication::exit(0);
            });
        });
    }
};

// Only objects are printed as they are; another kind of value becomes an empty object and prints
// as {}.
QString jsonText(const QCborValue& value)
{
    return QString::fromUtf8(QJsonDocument(value.toJsonValue().toObject()).toJson(QJsonDocument::Compact));
}

// Records through the channels: starts at OSTREL_TEST_APP_PATH, and after OSTREL_TEST_APP_SECONDS
// of real time stops ("record") or quits the application mid-recording ("quit").
struct Recording {
    engine::MethodChannel methods;
    engine::EventChannel events;
    bool quitInstead = false;
    // Stays at -1 when no "state" event came, which the final line then shows as -1.000000.
    double lastDuration = -1;
    int chunks = 0;
    int oddChunks = 0;

    explicit Recording(engine::BinaryMessenger* m, bool quit)
        : methods(m, QStringLiteral("w_recorder_ios_method")), events(m, QStringLiteral("w_recorder_ios_event")), quitInstead(quit)
    {
    }

    void run()
    {
        // Listening comes before "startRecording", so the first chunks are counted too.
        events.listen({}, {[this](const QCborValue& e) { onEvent(e); }, {}, {}});
        QCborMap args;
        args.insert(QStringLiteral("path"), qEnvironmentVariable("OSTREL_TEST_APP_PATH"));
        args.insert(QStringLiteral("emitStateInterval"), 0.1);
        methods.invokeMethod(QStringLiteral("startRecording"), args, [this](const engine::MethodResponse& r) {
            say(QStringLiteral("start: ") + r.result.toString());
            // Three seconds when the variable is unset; a text that is no number gives 0 and stops
            // at once. The time runs from the reply to the start call, and a precise timer is used
            // because a coarse one may be off by 5 percent, 150 ms in 3 s.
            const double seconds = qEnvironmentVariable("OSTREL_TEST_APP_SECONDS", QStringLiteral("3")).toDouble();
            QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, [this] { finish(); });
        });
    }

    void finish()
    {
        // No "stopRecording" is sent on this path: the application goes down while the host is
        // still recording.
        if (quitInstead) {
            say(QStringLiteral("quit: chunks=%1").arg(chunks));
            QCoreApplication::quit();
            return;
        }
        // The reply does not end the run. The application exits when the "finish" event arrives in
        // onEvent.
        methods.invokeMethod(QStringLiteral("stopRecording"), {}, [](const engine::MethodResponse& r) {
            say(QStringLiteral("stop: ") + r.result.toString());
        });
    }

    void onEvent(const QCborValue& e)
    {
        const QString type = e[QStringLiteral("type")].toString();
        const QCborValue data = e[QStringLiteral("data")];
        if (type == QLatin1String("data")) {
            ++chunks;
            // A full chunk is 4096 bytes, that is 2048 samples of 2 bytes. Others are counted, not
            // printed, to keep the output short.
            if (data.toByteArray().size() != 4096)
                ++oddChunks;
            return;
        }
        if (type == QLatin1String("state")) {
            lastDuration = data[QStringLiteral("duration")].toDouble();
            say(QStringLiteral("state: ") + jsonText(data));
            return;
        }
        say(type + QStringLiteral(": ") + jsonText(data));
        if (type == QLatin1String("finish")) {
            say(QStringLiteral("chunks: %1 odd=%2").arg(chunks).arg(oddChunks));
            say(QStringLiteral("duration: %1").arg(lastDuration, 0, 'f', 6));
            QCoreApplication::exit(0);
        }
    }
};

} // namespace

// C linkage keeps the symbol name plain, and default visibility exports it even from a library
// built with hidden symbols. Both are needed for a lookup by name at run time.
extern "C" __attribute__((visibility("default"))) int ostrel_app_entry(const OstrelHostContext* context)
{
    say(QStringLiteral("entry: abi=%1 messenger=%2 root=%3")
            .arg(context->abiVersion)
            .arg(context->messenger ? "yes" : "no")
            .arg(context->rootHost ? context->rootHost->objectName() : QStringLiteral("none")));
    // Returns before rootReady is called, so the host sees a failed entry that never reported its
    // window ready.
    if (qEnvironmentVariable("OSTREL_TEST_APP_STATUS") == QLatin1String("fail"))
        return kOstrelEntryFailed;
    // Nothing to build: the window may show at once.
    if (context->rootReady)
        context->rootReady(context->rootHost);
    const QString scenario = qEnvironmentVariable("OSTREL_TEST_APP_SCENARIO");
    if (scenario == QLatin1String("record") || scenario == QLatin1String("quit")) {
        // Static because the callbacks hold a pointer to the object and run long after this
        // function has returned.
        static std::unique_ptr<Recording> recording;
        recording = std::make_unique<Recording>(context->messenger, scenario == QLatin1String("quit"));
        // Deferred to the event loop, so the entry returns its status before the first channel
        // call is made.
        QTimer::singleShot(0, [] { recording->run(); });
        return kOstrelEntryOk;
    }
    // Reached for an unset scenario and for an unknown one alike.
    static std::unique_ptr<Probe> probe;
    probe = std::make_unique<Probe>(context->messenger);
    QTimer::singleShot(0, [] { probe->run(); });
    return kOstrelEntryOk;
}
