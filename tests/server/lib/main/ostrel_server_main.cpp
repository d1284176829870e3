// ostrel-server: the stand-in product server as a process, for running the app locally.
#include "stand_in_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in product server on 127.0.0.1 (REST under /rest, websockets under /ws)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on; 0 lets the OS choose."), QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "ostrel-server: invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    testserver::StandInServer server;
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "ostrel-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
