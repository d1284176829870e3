#pragma once

#include <QObject>
#include <QProcess>

#include <memory>

// The AAC file recorder: an ffmpeg child that encodes the 16-bit 48 kHz mono stream written to
// its standard input. Pausing means writing nothing; stopping closes its input, and its exit
// reports the end of the recording.
class WFileRecorder final : public QObject {
    Q_OBJECT
public:
    // Checks that the encoder can run and the path can be written, then starts the encoder.
    // Returns null with the reason when the recorder cannot be created.
    static std::unique_ptr<WFileRecorder> create(const QString& program, const QString& path, QString* error);
    ~WFileRecorder() override;

    static QStringList arguments(const QString& path);

    bool isRecording() const { return m_recording; }
    bool hasFinished() const { return m_finished; }
    float averagePower() const { return m_power; }
    // Asks to record again; false when the encoder is gone or its input already closed.
    bool record();
    void pause() { m_recording = false; }
    // Encodes one chunk whose level is `db`; ignored once the input is closed or the encoder is gone.
    void write(const QByteArray& pcm, float db);
    // No more audio: the encoder finishes the file and exits.
    void finishInput();
    // Blocks until the encoder has exited (application exit only); kills it after `ms`.
    void waitForExit(int ms);
    qint64 pid() const { return m_process.processId(); }

signals:
    void encodeError(const QString& message);
    void finished(bool successfully);

private:
    WFileRecorder() = default;
    void fail(const QString& message);
    void exited(int code, QProcess::ExitStatus status);

    QProcess m_process;
    QByteArray m_log; // the tail of the encoder's messages
    float m_power = -160.0f;
    bool m_recording = true;
    bool m_inputClosed = false;
    bool m_finished = false;
    bool m_errorSent = false;
};
