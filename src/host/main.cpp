#include "engine/host_context.h"
#include "engine/local_messenger.h"
#include "engine/process_time_zone.h"
#include "host/app_loader.h"
#include "host/main_window.h"
#include "host/plugin_registry.h"
#include "host/w_recorder_mac_os_plugin.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "Ostrel: %s\n", qPrintable(message));
    return 1;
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
    parser.process(app);

    engine::LocalMessenger messenger;
    MainWindow window;

    PluginRegistry plugins(messenger.hostSide());
    // The recorder comes last, after every platform plug-in, and lives as long as the process.
    plugins.add(QStringLiteral("recorder"),
                [](engine::BinaryMessenger& host) { WRecorderMacOSPlugin::registerWith(host); });

    AppLoader loader;
    QString error;
    if (!loader.load(AppLoader::resolvePath(parser.value(libraryOption)), &error))
        return fail(error);

    const OstrelHostContext context{kOstrelAbiVersion, &messenger.appSide(), window.engineView()};
    if (loader.start(context, &error) != kOstrelEntryOk)
        return fail(error);

    // Shown from the event loop, after anything start-up posted: a second instance quits unseen.
    QMetaObject::invokeMethod(&window, &QWidget::show, Qt::QueuedConnection);
    return app.exec();
}
