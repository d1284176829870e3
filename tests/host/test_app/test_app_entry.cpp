// Loaded by the real Ostrel in tests: prints what it sees of the host, line by
// line on stdout, then quits the application.
#include "engine/event_channel.h"
#include "engine/host_context.h"
#include "engine/method_channel.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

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
        events.cancel();
        methods.invokeMethod(QStringLiteral("stopRecording"), {}, [this](const engine::MethodResponse&) {
            QTimer::singleShot(100, [this] {
                say(QStringLiteral("events after cancel: %1").arg(eventsSeen - 1));
                QCoreApplication::exit(0);
            });
        });
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int ostrel_app_entry(const OstrelHostContext* context)
{
    say(QStringLiteral("entry: abi=%1 messenger=%2 root=%3")
            .arg(context->abiVersion)
            .arg(context->messenger ? "yes" : "no")
            .arg(context->rootHost ? context->rootHost->objectName() : QStringLiteral("none")));
    if (qEnvironmentVariable("OSTREL_TEST_APP_STATUS") == QLatin1String("fail"))
        return kOstrelEntryFailed;
    static std::unique_ptr<Probe> probe;
    probe = std::make_unique<Probe>(context->messenger);
    QTimer::singleShot(0, [] { probe->run(); });
    return kOstrelEntryOk;
}
