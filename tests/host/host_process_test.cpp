// Runs the real executable as a separate process, the way a user starts it.
#include "audio_probe.h"
#include "support/pulse_audio_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

namespace {

// What a finished child process leaves behind. The tests read nothing from it while it runs: both
// streams are collected whole and decoded as UTF-8 at the end.
struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the executable with this process's environment plus the given variables and blocks until
// it ends, for at most a minute. It checks nothing itself; callers compare the exit code first and
// print the error text when that fails.
ProcessRun runOstrel(const QStringList& args, const QMap<QString, QString>& env = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Applied after the offscreen platform is set, so a caller's entry replaces either that or an
    // inherited value of the same name.
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OSTREL_EXE), args);
    if (!process.waitForFinished(60000))
        process.kill();
    // A crash is reported as -1, which matches neither the 0 nor the 1 the tests expect.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Empty parts are skipped, so the newline ending the output adds no entry: "a\nb\n" gives two
// lines, and whole lists can be compared.
QStringList lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// The text after "<prefix>: " on the first line that has it.
QString lineAfter(const QString& out, const QString& prefix)
{
    // For the prefix "duration", the line "duration: 3.1" matches "duration: " and mid(8 + 2)
    // returns "3.1".
    for (const QString& line : lines(out))
        if (line.startsWith(prefix + QStringLiteral(": ")))
            return line.mid(prefix.size() + 2);
    return {};
}

} // namespace

// Switches on the debug output of the recorder's logging category, without which the
// WRecorderMacOSPlugin lines do not appear on the error stream.
const QMap<QString, QString> kRecorderTrace { { QStringLiteral("QT_LOGGING_RULES"),
    QStringLiteral("ostrel.recorder.debug=true") } };

TEST(OstrelProcess, HostsTheLibraryAndServesTheRecorderChannels)
{
    const ProcessRun run
        = runOstrel({ QStringLiteral("--app-library"), QStringLiteral(OSTREL_TEST_APP_LIB) }, kRecorderTrace);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole output is compared, so an extra line or a changed order fails as well as a wrong
    // one.
    EXPECT_EQ(lines(run.out), (QStringList{
                                  QStringLiteral("entry: abi=2 messenger=yes root=OstrelEngineView"),
                                  QStringLiteral("ping: {\"data\":\"pong\",\"message\":\"success\",\"type\":\"success\"}"),
                                  QStringLiteral("event: state stop"),
                                  QStringLiteral("events after cancel: 0"),
                              }))
        << run.err.toStdString();
    // The event raised while nobody listened was logged and dropped.
    EXPECT_TRUE(run.err.contains(QStringLiteral("WRecorderMacOSPlugin: eventSink is nil")));
}

TEST(OstrelProcess, RecorderCallsAreNotLoggedUnlessTraced)
{
    // The same run as in the test above but without kRecorderTrace, so the two together show that
    // the logging rule makes the difference.
    const ProcessRun run = runOstrel({ QStringLiteral("--app-library"), QStringLiteral(OSTREL_TEST_APP_LIB) });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("WRecorderMacOSPlugin"))) << run.err.toStdString();
}

TEST(OstrelProcess, TheLibraryPathCanComeFromTheEnvironment)
{
    // No arguments are passed, so the variable alone names the library.
    const ProcessRun run = runOstrel({}, {{QStringLiteral("OSTREL_APP_LIBRARY"), QStringLiteral(OSTREL_TEST_APP_LIB)}});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("entry: abi=2")));
}

TEST(OstrelProcess, ClearErrorsAndNonZeroExitWhenTheLibraryCannotServe)
{
    const ProcessRun missing = runOstrel({QStringLiteral("--app-library"), QStringLiteral("/nonexistent/libApp.so")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Ostrel: the application library was not found at /nonexistent/libApp.so")))
        << missing.err.toStdString();

    // Here the library exists and is told through its environment to fail. Both cases exit with 1,
    // so only the message tells them apart.
    const ProcessRun failing = runOstrel({QStringLiteral("--app-library"), QStringLiteral(OSTREL_TEST_APP_LIB)},
                                  {{QStringLiteral("OSTREL_TEST_APP_STATUS"), QStringLiteral("fail")}});
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_TRUE(failing.err.contains(QStringLiteral("the application library failed to start"))) << failing.err.toStdString();
}

TEST(OstrelProcess, NoEntryPointIsRefusedWithAMessage)
{
    // libQt6Core is a real shared library without our entry point.
    QProcess ldd;
    // Where Qt is installed differs between machines, so the path is taken from what the
    // executable itself is linked against.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(OSTREL_EXE)});
    ASSERT_TRUE(ldd.waitForFinished());
    const QString deps = QString::fromUtf8(ldd.readAllStandardOutput());
    // From "libQt6Core.so.6 => /usr/lib/libQt6Core.so.6 (0x...)" this captures the path after the
    // arrow and stops at the space before the address.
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
    // The library is loaded at run time from a given path; a link-time dependency on it would be
    // listed here.
    EXPECT_FALSE(deps.contains(QStringLiteral("libApp")));

    QProcess nm;
    // Reads the dynamic symbol table and leaves out symbols the library merely imports, so what
    // remains is what it exports.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(OSTREL_APP_LIB)});
    ASSERT_TRUE(nm.waitForFinished());
    QStringList symbols;
    // The name is the last field, so "0000000000001139 T ostrel_app_entry" gives
    // "ostrel_app_entry".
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
    // Needed before the next check: waitForFinished() also returns false for a process that never
    // started, which would look like one still running.
    ASSERT_TRUE(process.waitForStarted());
    // False is the wanted answer: three seconds on, the process has not ended.
    EXPECT_FALSE(process.waitForFinished(3000)) << process.readAllStandardError().toStdString();
    process.terminate();
    process.waitForFinished(10000);
}

TEST(OstrelRecorder, RecordsTheSystemInputIntoAnAacFileOfTheReportedLength)
{
    // Declared first so that the server outlives the run, which reaches it through PULSE_SERVER.
    testsupport::PulseAudioServer pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("three seconds.m4a"));
    const ProcessRun run = runOstrel({QStringLiteral("--app-library"), QStringLiteral(OSTREL_TEST_APP_LIB)},
                                     {{QStringLiteral("PULSE_SERVER"), pulse.address()},
                                      {QStringLiteral("OSTREL_TEST_APP_SCENARIO"), QStringLiteral("record")},
                                      {QStringLiteral("OSTREL_TEST_APP_PATH"), file},
                                      {QStringLiteral("OSTREL_TEST_APP_SECONDS"), QStringLiteral("3")}});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(lineAfter(run.out, QStringLiteral("start")), QStringLiteral("{\"data\":null,\"message\":\"success\",\"type\":\"success\"}"));
    // The first word after the prefix is dropped and only the rest compared, so "chunks: 46 odd=0"
    // is checked as "odd=0".
    EXPECT_EQ(lineAfter(run.out, QStringLiteral("chunks")).section(QLatin1Char(' '), 1), QStringLiteral("odd=0"));

    const QJsonObject finish = QJsonDocument::fromJson(lineAfter(run.out, QStringLiteral("finish")).toUtf8()).object();
    EXPECT_EQ(finish.value(QStringLiteral("successfully")), true) << run.out.toStdString();
    const QJsonObject storage = finish.value(QStringLiteral("lastStorageInfo")).toObject();
    // The total is in units of 1024 bytes, rounded down, for the volume holding the home
    // directory. Free space changes between the run and this check, so it only has to be above
    // zero.
    EXPECT_EQ(storage.value(QStringLiteral("total")).toInteger(), QStorageInfo(QDir::homePath()).bytesTotal() / 1024);
    EXPECT_GT(storage.value(QStringLiteral("free")).toInteger(), 0);

    const double reported = lineAfter(run.out, QStringLiteral("duration")).toDouble();
    // Three seconds were asked for, but the bound is looser; a missing duration line reads as 0
    // and fails here.
    EXPECT_GT(reported, 2.0);
    const AudioProbe probe = probeAudio(file);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("aac"));
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 1);
    // Asked for 128 kbit/s; the measured rate of the variable-rate stream falls when a busy
    // machine feeds the encoder stretches of silence, so only the order of magnitude is checked.
    EXPECT_GT(probe.bitRate, 64000);
    EXPECT_LT(probe.bitRate, 160000);
    // The file is held against the length the recorder reported, not the three seconds requested:
    // a reported 2.9 accepts 2.7 to 3.1.
    EXPECT_NEAR(probe.duration, reported, 0.2) << run.err.toStdString();
}

TEST(OstrelRecorder, QuittingMidRecordingLeavesAPlayableFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("quit.m4a"));
    // The input is chosen by OSTREL_RECORDER_INPUT, so this test starts no PulseAudio server. The
    // logging rule is needed for the message checked below.
    const ProcessRun run = runOstrel({ QStringLiteral("--app-library"), QStringLiteral(OSTREL_TEST_APP_LIB) },
        { { QStringLiteral("OSTREL_RECORDER_INPUT"), QStringLiteral("sine") },
            { QStringLiteral("OSTREL_TEST_APP_SCENARIO"), QStringLiteral("quit") },
            { QStringLiteral("OSTREL_TEST_APP_PATH"), file },
            { QStringLiteral("OSTREL_TEST_APP_SECONDS"), QStringLiteral("1") },
            { QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ostrel.recorder.debug=true") } });
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("WRecorderMacOSPlugin: stopRecordingBeforeTerminate")));
    EXPECT_FALSE(lineAfter(run.out, QStringLiteral("quit")).isEmpty()) << run.out.toStdString();
    const AudioProbe probe = probeAudio(file);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("aac"));
    // The length at the moment of quitting is not fixed, so any audio at all is enough once the
    // probe could read the file.
    EXPECT_GT(probe.duration, 0.0);
}

TEST(OstrelProcess, WithoutADisplayItSaysSoInOneLine)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // runOstrel() would force the offscreen platform, so the process is started by hand with every
    // variable that could give it a display removed.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OSTREL_EXE), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Qt aborts the process when it cannot load a platform plugin, which would show as a crash;
    // the executable has to notice first and exit by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList err = lines(QString::fromUtf8(process.readAllStandardError()));
    // Exactly one line, so a message from Qt beside the program's own fails too.
    ASSERT_EQ(err.size(), 1) << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(err.first().startsWith(QStringLiteral("Ostrel: no display"))) << err.first().toStdString();
    EXPECT_TRUE(err.first().contains(QStringLiteral("xvfb-run")));
}
