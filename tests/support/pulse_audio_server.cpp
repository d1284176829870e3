/*
 * Runs a throwaway PulseAudio daemon as a child process. start() lays out a home folder, a runtime
 * folder and a start-up script inside the temporary folder, launches the daemon on that script,
 * then polls with pactl through answers() until the socket responds. The destructor ends the child
 * with SIGTERM, and with SIGKILL if that is not enough. The socket path in address() is the same
 * one that the script hands to the daemon.
 */
#include "support/pulse_audio_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <signal.h>

namespace testsupport {

PulseAudioServer::~PulseAudioServer()
{
    // A process that is not running has pid 0, and kill() with pid 0 would signal the test's own
    // process group.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_daemon.processId()), SIGTERM);
    if (!m_daemon.waitForFinished(5000)) {
        ::kill(pid_t(m_daemon.processId()), SIGKILL);
        m_daemon.waitForFinished(2000);
    }
}

QString PulseAudioServer::address() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

bool PulseAudioServer::answers() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), { QStringLiteral("--server=") + address(), QStringLiteral("info") });
    // A pactl that is missing, runs past five seconds, crashes or reports an error counts as no
    // answer.
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

bool PulseAudioServer::start(QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder for PulseAudio");
        return false;
    }
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString script = m_dir.filePath(QStringLiteral("test.pa"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(script);
        return false;
    }
    file.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                              "load-module module-sine-source rate=48000 source_name=%2\n"
                              "set-default-source %2\n"
                              // Players of the tests play here: nothing is heard.
                              "load-module module-null-sink sink_name=ostrel_test_null\n"
                              "set-default-sink ostrel_test_null\n")
                   .arg(m_dir.filePath(QStringLiteral("native")), defaultSource())
                   .toUtf8());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home and runtime folders point into the temporary folder, so the user's own PulseAudio
    // settings and sockets stay out of it.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(env);
    // The log goes to stderr; merging the channels lets readAll() below put it in the error text.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
            QStringLiteral("--file=") + script });
    if (!m_daemon.waitForStarted(10000)) {
        *error = QStringLiteral("pulseaudio could not start: %1").arg(m_daemon.errorString());
        return false;
    }
    // Start-up, not a test decision: give the daemon a generous while to open its socket.
    QDeadlineTimer deadline(20000);
    // The deadline is checked between probes, and one probe may take up to five seconds, so the
    // wait can run somewhat past 20 seconds.
    while (!answers()) {
        if (m_daemon.state() == QProcess::NotRunning || deadline.hasExpired()) {
            *error = QStringLiteral("pulseaudio did not come up at %1:\n%2")
                         .arg(address(), QString::fromUtf8(m_daemon.readAll()));
            return false;
        }
        m_daemon.waitForFinished(100); // returns at once when the daemon dies
    }
    return true;
}

} // namespace testsupport
