// Runs the real executable as a separate process, the way a user starts it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace {

struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProcessRun runOstrel(const QStringList& args, const QMap<QString, QString>& env = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OSTREL_EXE), args);
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QStringList lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

} // namespace

TEST(OstrelProcess, HostsTheLibraryAndServesTheRecorderChannels)
{
    const ProcessRun run = runOstrel({QStringLiteral("--app-library"), QStringLiteral(OSTREL_TEST_APP_LIB)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(lines(run.out), (QStringList{
                                  QStringLiteral("entry: abi=1 messenger=yes root=OstrelEngineView"),
                                  QStringLiteral("ping: {\"data\":\"pong\",\"message\":\"success\",\"type\":\"success\"}"),
                                  QStringLiteral("event: state stop"),
                                  QStringLiteral("events after cancel: 0"),
                              }))
        << run.err.toStdString();
    // The event raised while nobody listened was logged and dropped.
    EXPECT_TRUE(run.err.contains(QStringLiteral("WRecorderMacOSPlugin: eventSink is nil")));
}

TEST(OstrelProcess, TheLibraryPathCanComeFromTheEnvironment)
{
    const ProcessRun run = runOstrel({}, {{QStringLiteral("OSTREL_APP_LIBRARY"), QStringLiteral(OSTREL_TEST_APP_LIB)}});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("entry: abi=1")));
}

TEST(OstrelProcess, ClearErrorsAndNonZeroExitWhenTheLibraryCannotServe)
{
    const ProcessRun missing = runOstrel({QStringLiteral("--app-library"), QStringLiteral("/nonexistent/libApp.so")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Ostrel: the application library was not found at /nonexistent/libApp.so")))
        << missing.err.toStdString();

    const ProcessRun failing = runOstrel({QStringLiteral("--app-library"), QStringLiteral(OSTREL_TEST_APP_LIB)},
                                  {{QStringLiteral("OSTREL_TEST_APP_STATUS"), QStringLiteral("fail")}});
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_TRUE(failing.err.contains(QStringLiteral("the application library failed to start"))) << failing.err.toStdString();
}

TEST(OstrelProcess, NoEntryPointIsRefusedWithAMessage)
{
    // libQt6Core is a real shared library without our entry point.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(OSTREL_EXE)});
    ASSERT_TRUE(ldd.waitForFinished());
    const QString deps = QString::fromUtf8(ldd.readAllStandardOutput());
    const QRegularExpressionMatch core = QRegularExpression(QStringLiteral("=> (\\S*libQt6Core\\S*)")).match(deps);
    ASSERT_TRUE(core.hasMatch());
    const ProcessRun run = runOstrel({QStringLiteral("--app-library"), core.captured(1)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("is not an Ostrel application library"))) << run.err.toStdString();
}

TEST(Deliverables, OstrelDoesNotLinkAppAndAppExportsOneEntry)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(OSTREL_EXE)});
    ASSERT_TRUE(ldd.waitForFinished());
    const QString deps = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_FALSE(deps.contains(QStringLiteral("libApp")));

    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(OSTREL_APP_LIB)});
    ASSERT_TRUE(nm.waitForFinished());
    QStringList symbols;
    for (const QString& line : lines(QString::fromUtf8(nm.readAllStandardOutput())))
        symbols.append(line.section(QLatin1Char(' '), -1));
    EXPECT_EQ(symbols, QStringList{QStringLiteral("ostrel_app_entry")});
}

TEST(OstrelProcess, TheRealAppLibraryStarts)
{
    // The real App builds its root view and keeps running; stop it after it has started.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OSTREL_EXE), {QStringLiteral("--app-library"), QStringLiteral(OSTREL_APP_LIB)});
    ASSERT_TRUE(process.waitForStarted());
    EXPECT_FALSE(process.waitForFinished(3000)) << process.readAllStandardError().toStdString();
    process.terminate();
    process.waitForFinished(10000);
}

TEST(OstrelProcess, WithoutADisplayItSaysSoInOneLine)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OSTREL_EXE), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList err = lines(QString::fromUtf8(process.readAllStandardError()));
    ASSERT_EQ(err.size(), 1) << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(err.first().startsWith(QStringLiteral("Ostrel: no display"))) << err.first().toStdString();
    EXPECT_TRUE(err.first().contains(QStringLiteral("xvfb-run")));
}
