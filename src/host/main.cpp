#include "engine/process_time_zone.h"
#include "engine/startup_trace.h"
#include "host/app_loader.h"
#include "host/host_start.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QThreadPool>

#include <cstdio>
#include <cstring>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "Ostrel: %s\n", qPrintable(message));
    return 1;
}

// Work started on other threads ends before the application does.
int finish(int code)
{
    QThreadPool::globalInstance()->waitForDone();
    return code;
}

// Qt aborts with several lines of plug-in diagnostics when it finds no display; this says why in
// one line before Qt gets there. Only the window system plug-ins need a display.
QString missingDisplay(int argc, char** argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return {};
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no display to open a window on (DISPLAY is not set); "
                              "to run without one: xvfb-run -a Ostrel");
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    traceStartup("main");
    if (const QString problem = missingDisplay(argc, argv); !problem.isEmpty())
        return fail(problem);
    pinProcessTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption libraryOption(QStringLiteral("app-library"),
                                           QStringLiteral("Path of the application library to load."),
                                           QStringLiteral("path"));
    parser.addOption(libraryOption);
    // Read by the library: a running instance takes the link, else it is this start's launch link.
    parser.addPositionalArgument(
        QStringLiteral("link"), QStringLiteral("A pvnapp: link to open in the app."), QStringLiteral("[link]"));
    parser.process(app);
    // The font database takes a while to build (the system's font configuration is read): built
    // on another thread while the application library loads, it is ready for the first text.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });

    HostStart host;
    QString error;
    if (!host.start(AppLoader::resolvePath(parser.value(libraryOption)), &error))
        return finish(fail(error));
    return finish(app.exec());
}
