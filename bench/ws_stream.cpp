// One large text frame through the paced streaming client, with the pacing waits at 0: how many
// pieces reach the caller per second, and the longest single event-loop turn while it runs, by the
// GUI thread's own running time (the frame must be cut in time linear in its length, never while
// holding the loop). Goals: a
// byte of the 1 MB frame costs at most 1.5 times a byte of the 64 KB one, and no turn holds the
// loop longer than a frame (16 ms).
#include "bench_loop.h"

#include "data/net/ws/ws_chat_apis.h"
#include "kit/app_config.h"
#include "kit/w_device_utils.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

namespace {

// Per frame size: the longest event-loop turn of the last run, by the GUI thread's own running
// time (what other processes take does not count), and its wall-clock figure.
struct TurnFigures {
    double cpuMs = 0;
    double wallMs = 0;
};
std::map<int64_t, TurnFigures> g_longestTurn;

QByteArray dataFrame(const QString& text)
{
    const nlohmann::ordered_json frame
        = { { "status", 0 }, { "msg", "" }, { "data", { { "type", "data" }, { "data", text.toStdString() } } } };
    return QByteArray::fromStdString(frame.dump());
}

void BM_PacedLargeFrame(benchmark::State& state)
{
    QString text;
    text.reserve(state.range(0));
    while (text.size() < state.range(0))
        text += QStringLiteral("word  text ");
    text.truncate(state.range(0));
    const QString message = QString::fromUtf8(dataFrame(text));

    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server, &message] {
        QWebSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket, &message] {
            socket->sendTextMessage(message);
            socket->close();
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    });
    AppConfig::Identity identity;
    identity.apiBase = QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort());
    AppConfig::setIdentity(identity);
    WDeviceUtils::setI18nLocale(QLocale(QStringLiteral("en_US")));
    WsChatApis::instance().setPaceInterval([](std::chrono::microseconds) { return 0; });

    qint64 pieces = 0;
    BenchTimingApplication::instance().arm();
    for (auto _ : state) {
        qsizetype received = 0;
        bool closed = false;
        WsStreamCallbacks callbacks;
        callbacks.onData = [&](const QString& piece) {
            received += piece.size();
            ++pieces;
        };
        callbacks.onClose = [&closed] { closed = true; };
        QCoro::Task<void> started
            = WsChatApis::instance().createSummaryWithStream(nlohmann::ordered_json::object(), callbacks);
        while (!closed)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (received != text.size())
            state.SkipWithError("the text did not arrive whole");
    }
    state.counters["pieces_per_s"] = benchmark::Counter(double(pieces), benchmark::Counter::kIsRate);
    BenchTimingApplication& app = BenchTimingApplication::instance();
    app.disarm();
    const TurnFigures longest { app.longestCpuMs(), app.longestWallMs() };
    state.counters["longest_turn_cpu_ms"] = longest.cpuMs;
    state.counters["longest_turn_wall_ms"] = longest.wallMs;
    g_longestTurn[state.range(0)] = longest;
    WsChatApis::instance().setPaceInterval({});
}

} // namespace

BENCHMARK(BM_PacedLargeFrame)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchTimingApplication app(argc, argv);
    const int status = runSpecifiedBenchmarks(argc, argv);
    const std::optional<double> small = benchgoals::msOf("BM_PacedLargeFrame/" + std::to_string(64 << 10));
    const std::optional<double> large = benchgoals::msOf("BM_PacedLargeFrame/" + std::to_string(1 << 20));
    for (const auto& [bytes, turn] : g_longestTurn)
        benchgoals::atMost("longest event-loop turn while a " + std::to_string(bytes >> 10)
                + " KB frame streams (GUI thread CPU)",
            turn.cpuMs, 16, " ms", "wall-clock " + benchgoals::figure(turn.wallMs) + " ms");
    if (small && large)
        benchgoals::atMost("cost per byte of a 1 MB frame against a 64 KB one", (*large / 16) / *small, 1.5, "x",
            benchgoals::figure(*large) + " ms and " + benchgoals::figure(*small) + " ms");
    return benchgoals::exitStatus(status);
}
