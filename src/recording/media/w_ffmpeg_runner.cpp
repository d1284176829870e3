/*
 * Runs ffmpeg and ffprobe as child processes and gathers what they write. WFfmpegRunner creates a
 * WFfmpegRun and awaits its start, which the process's started or errorOccurred signal settles.
 * From then on the two read methods collect the pipes and feed the callbacks line by line, until
 * onFinished drains the rest and completes the outcome that finished() waits for. An object serves
 * one run only, since its buffers and completers are not reset.
 */
#include "recording/media/w_ffmpeg_runner.h"

#include "kit/kit_message_keys.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"

namespace {

// Splits complete lines off `buffer` (ffmpeg ends its lines with "\n", its status lines with "\r").
template <typename Fn> void ffmpegRunTakeLines(QByteArray& buffer, Fn&& onLine)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        const char c = buffer.at(i);
        if (c != '\n' && c != '\r')
            continue;
        // Empty lines are skipped, so "\r\n" does not produce an extra one.
        if (i > start)
            onLine(buffer.mid(start, i - start));
        start = i + 1;
    }
    // The unfinished tail waits for more bytes: "a=1\nb=" hands over "a=1" and keeps "b=".
    buffer.remove(0, start);
}

} // namespace

WFfmpegRun::WFfmpegRun(Callbacks callbacks, bool parseProgress)
    : m_callbacks(std::move(callbacks))
    , m_parseProgress(parseProgress)
{
    m_process.setInputChannelMode(QProcess::ManagedInputChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &WFfmpegRun::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &WFfmpegRun::readLog);
    // Sends the stop signal that cancel() had to hold back while the process was still starting.
    connect(&m_process, &QProcess::started, this, [this]() {
        m_started.complete(true);
        if (m_cancelRequested)
            m_process.terminate();
    });
    // Only a failed start is settled here, because a later crash still arrives through the
    // finished signal. After a failed start that signal does not come, so finished() must not be
    // awaited then.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            m_started.complete(false);
    });
    connect(&m_process, &QProcess::finished, this, &WFfmpegRun::onFinished);
}

WFfmpegRun::~WFfmpegRun()
{
    // Only reached mid-run when the owner goes away (process exit): stop the child at once.
    if (m_process.state() != QProcess::NotRunning) {
        // The completers and buffers are declared after m_process and so are destroyed before it;
        // a late signal from the dying process must not reach them.
        disconnect(&m_process, nullptr, this, nullptr);
        m_process.kill();
    }
}

QCoro::Task<void> WFfmpegRun::start(QString program, QStringList arguments)
{
    m_process.start(program, arguments, QIODevice::ReadOnly);
    const bool started = co_await m_started.future();
    if (!started)
        throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError), std::nullopt,
            program + QStringLiteral(" could not start: ") + m_process.errorString());
    // Nothing is ever written to the child: a tool that asks a question reads end-of-file.
    m_process.closeWriteChannel();
}

void WFfmpegRun::cancel()
{
    if (m_done.isCompleted())
        return;
    m_cancelRequested = true;
    if (m_process.state() == QProcess::Running)
        m_process.terminate();
}

// m_output keeps everything for the outcome, while m_outputLine holds only the bytes not yet
// parsed.
void WFfmpegRun::readOutput()
{
    const QByteArray bytes = m_process.readAllStandardOutput();
    m_output += bytes;
    if (!m_parseProgress)
        return;
    m_outputLine += bytes;
    ffmpegRunTakeLines(m_outputLine, [this](const QByteArray& line) { parseProgressLine(line); });
}

// Bytes are decoded only as whole lines, so a UTF-8 character split between two reads stays
// intact.
void WFfmpegRun::readLog()
{
    const QByteArray bytes = m_process.readAllStandardError();
    m_log += bytes;
    m_logLine += bytes;
    ffmpegRunTakeLines(m_logLine, [this](const QByteArray& line) {
        if (m_callbacks.log)
            m_callbacks.log(QString::fromUtf8(line));
    });
}

// "out_time_us=2500000" reports 2500 ms; text that is no number and negative times are ignored.
void WFfmpegRun::parseProgressLine(const QByteArray& line)
{
    // ffmpeg 5.1 writes the processed time in microseconds as "out_time_us" (and, mislabelled, as
    // "out_time_ms"); "N/A" before the first frame.
    static const QByteArray key("out_time_us=");
    if (!line.startsWith(key) || !m_callbacks.statistics)
        return;
    bool ok = false;
    const qint64 micros = line.mid(key.size()).trimmed().toLongLong(&ok);
    if (ok && micros >= 0)
        m_callbacks.statistics(double(micros) / 1000.0);
}

void WFfmpegRun::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Output may still be waiting in the pipes when the process ends, and the outcome must include
    // it.
    readOutput();
    readLog();
    // A last line without a line end is still in the buffer and would otherwise be lost.
    if (m_parseProgress && !m_outputLine.isEmpty())
        parseProgressLine(m_outputLine);
    if (!m_logLine.isEmpty() && m_callbacks.log)
        m_callbacks.log(QString::fromUtf8(std::exchange(m_logLine, {})));
    Outcome outcome;
    // An exit code is kept even after a cancel request. A process killed by a signal has none: it
    // counts as cancelled if we asked for the stop, and otherwise leaves returnCode empty.
    if (status == QProcess::NormalExit)
        outcome.returnCode = exitCode;
    else if (m_cancelRequested)
        outcome.returnCode = kCancelledCode;
    outcome.log = QString::fromUtf8(m_log);
    outcome.output = m_output;
    m_done.complete(std::move(outcome));
}

WFfmpegRunner& WFfmpegRunner::instance()
{
    static WFfmpegRunner runner;
    return runner;
}

QStringList WFfmpegRunner::runPrefix()
{
    return { QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
        QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats") };
}

QCoro::Task<std::shared_ptr<WFfmpegRun>> WFfmpegRunner::start(QStringList arguments, WFfmpegRun::Callbacks callbacks)
{
    auto run = std::make_shared<WFfmpegRun>(std::move(callbacks), true);
    co_await run->start(m_ffmpeg, runPrefix() + arguments);
    co_return run;
}

// Progress parsing is off, so the output is left for the caller to read. The local `run` keeps the
// process object alive until it has finished.
QCoro::Task<WFfmpegRun::Outcome> WFfmpegRunner::probe(QStringList arguments)
{
    auto run = std::make_shared<WFfmpegRun>(WFfmpegRun::Callbacks {}, false);
    co_await run->start(m_ffprobe, arguments);
    co_return co_await run->finished();
}

void WFfmpegRunner::setPrograms(const QString& ffmpeg, const QString& ffprobe)
{
    m_ffmpeg = ffmpeg.isEmpty() ? QStringLiteral("ffmpeg") : ffmpeg;
    m_ffprobe = ffprobe.isEmpty() ? QStringLiteral("ffprobe") : ffprobe;
}
