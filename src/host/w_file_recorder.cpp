/*
 * Encodes PCM to an AAC file through a child process and turns the child's life into signals.
 * create() checks program and path, connects the process signals and starts it; write() then feeds
 * its standard input until finishInput() closes it. The order of closing and exiting decides the
 * outcome: an exit with code 0 after the close is a success, an exit before it is an error. Errors
 * and the end are each reported at most once, however many process signals arrive.
 */
#include "host/w_file_recorder.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr qsizetype kFileRecorderLogTail = 4096;

QString fileRecorderLastLine(const QByteArray& log)
{
    // Splitting empty bytes still gives one empty piece, so an empty log ends up as an empty
    // string; "a\nb\n" gives "b".
    const QList<QByteArray> lines = log.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

} // namespace

// Raw PCM has no header, so -f, -ar and -ac must describe the input and stand before -i. -y lets
// ffmpeg overwrite the file that create() has just opened for its check.
QStringList WFileRecorder::arguments(const QString& path)
{
    // "file:" keeps a path that looks like an option or a protocol address a plain local file.
    return { QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("s16le"),
        QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("1"),
        QStringLiteral("-i"), QStringLiteral("pipe:0"), QStringLiteral("-c:a"), QStringLiteral("aac"),
        QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("file:") + QFileInfo(path).absoluteFilePath() };
}

std::unique_ptr<WFileRecorder> WFileRecorder::create(const QString& program, const QString& path, QString* error)
{
    // A program with a slash is taken as a path; a bare name such as "ffmpeg" is looked up in
    // PATH.
    const QString executable = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) {
        *error = QStringLiteral("the audio encoder %1 cannot be started").arg(program);
        return nullptr;
    }
    // Opening for writing creates the file or empties an existing one, so earlier contents are
    // gone before the encoder starts.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, probe.errorString());
        return nullptr;
    }
    probe.close();

    std::unique_ptr<WFileRecorder> recorder(new WFileRecorder());
    QProcess& process = recorder->m_process;
    process.setProgram(executable);
    process.setArguments(arguments(path));
    process.setStandardOutputFile(QProcess::nullDevice());
    WFileRecorder* self = recorder.get();
    connect(&process, &QProcess::readyReadStandardError, self, [self] {
        self->m_log += self->m_process.readAllStandardError();
        // Only the end is kept, because the last line is what an error message quotes: at 5000
        // bytes, the first 904 go.
        if (self->m_log.size() > kFileRecorderLogTail)
            self->m_log = self->m_log.right(kFileRecorderLogTail);
    });
    connect(&process, &QProcess::errorOccurred, self, [self](QProcess::ProcessError error) {
        // QProcess emits no finished signal when the start fails, so exited() is called by hand;
        // fail() suppresses its second message, and finished(false) still goes out.
        if (error == QProcess::FailedToStart) {
            self->fail(QStringLiteral("the audio encoder could not start: ") + self->m_process.errorString());
            self->exited(-1, QProcess::CrashExit);
        } else if (error == QProcess::WriteError && !self->m_inputClosed) {
            self->fail(QStringLiteral("writing to the audio encoder failed: ") + self->m_process.errorString());
        }
    });
    connect(&process, &QProcess::finished, self,
        [self](int code, QProcess::ExitStatus status) { self->exited(code, status); });
    process.start();
    return recorder;
}

WFileRecorder::~WFileRecorder()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Disconnected before the kill, so that the exit does not run exited() and emit signals
        // from an object being destroyed.
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool WFileRecorder::record()
{
    if (m_finished || m_inputClosed)
        return false;
    m_recording = true;
    return true;
}

// m_recording is not checked here: while paused, the caller has to hold the chunks back.
void WFileRecorder::write(const QByteArray& pcm, float db)
{
    if (m_finished || m_inputClosed)
        return;
    m_power = db;
    if (m_process.write(pcm) != pcm.size())
        fail(QStringLiteral("writing to the audio encoder failed: ") + m_process.errorString());
}

void WFileRecorder::finishInput()
{
    m_recording = false;
    if (m_inputClosed)
        return;
    // Set before the close, so that exited() takes the coming exit as expected. Bytes still
    // buffered are written before the channel closes.
    m_inputClosed = true;
    if (!m_finished)
        m_process.closeWriteChannel();
}

void WFileRecorder::waitForExit(int ms)
{
    if (m_finished || m_process.state() == QProcess::NotRunning)
        return;
    // finishInput() should come first: the encoder reads until its input ends and would otherwise
    // be killed when `ms` runs out. The kill can add another second of waiting.
    if (!m_process.waitForFinished(ms)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void WFileRecorder::fail(const QString& message)
{
    if (m_errorSent)
        return;
    m_errorSent = true;
    emit encodeError(message);
}

void WFileRecorder::exited(int code, QProcess::ExitStatus status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_recording = false;
    // Code 0 alone is not enough: with the input still open the recording was cut short, so an
    // error goes out and finished() carries false.
    const bool clean = status == QProcess::NormalExit && code == 0;
    if (!m_inputClosed) {
        // The encoder ended while the recording still ran.
        QString why = status == QProcess::CrashExit
            ? QStringLiteral("the audio encoder stopped unexpectedly")
            : QStringLiteral("the audio encoder exited early (code %1)").arg(code);
        const QString last = fileRecorderLastLine(m_log);
        if (!last.isEmpty())
            why += QStringLiteral(": ") + last;
        fail(why);
    }
    emit finished(clean && m_inputClosed);
}
