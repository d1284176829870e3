#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A private PulseAudio daemon for tests that capture for real: its own runtime folder, an
// anonymous native socket and a 48 kHz sine source as the default input. Point a process at it
// with PULSE_SERVER=address(). The daemon is ended by its pid when this object goes.
class PulseAudioServer {
public:
    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Starts the daemon and waits until it answers; false with everything it said when it cannot.
    bool start(QString* error);
    QString address() const;
    qint64 pid() const { return m_daemon.processId(); }
    QString defaultSource() const { return QStringLiteral("ostrel_test_sine"); }

private:
    bool answers() const;

    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace testsupport
