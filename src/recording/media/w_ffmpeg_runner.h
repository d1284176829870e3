#pragma once

#include "kit/async/completer.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// One run of the ffmpeg or ffprobe tool as a child process, given an argument list (never a shell).
// Its standard error is the run's log; with progress parsing on, standard output carries ffmpeg's
// "-progress pipe:1" blocks and each "out_time_us" becomes a statistics call in milliseconds.
class WFfmpegRun : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& line)> log;
        std::function<void(double processedMs)> statistics;
    };
    // What a finished run left: the return code (none when the process died without one), the
    // log and everything it wrote to standard output.
    struct Outcome {
        std::optional<int> returnCode;
        QString log;
        QByteArray output;
    };

    // The return code of a run that was cancelled.
    static constexpr int kCancelledCode = 255;

    WFfmpegRun(Callbacks callbacks, bool parseProgress);
    ~WFfmpegRun() override;

    // Starts the program; fails with a WException of type "error" when it cannot start.
    QCoro::Task<void> start(QString program, QStringList arguments);
    // Completes when the process has ended.
    QCoro::Task<Outcome> finished() const { return m_done.future(); }
    bool isFinished() const { return m_done.isCompleted(); }
    // Asks the process to stop (SIGTERM, which ffmpeg answers with 255). Before the process runs the
    // request is kept and sent once it has started. A process that dies of our signal before ffmpeg
    // could answer it still counts as cancelled.
    void cancel();

private:
    void readOutput();
    void readLog();
    void parseProgressLine(const QByteArray& line);
    void onFinished(int exitCode, QProcess::ExitStatus status);

    Callbacks m_callbacks;
    bool m_parseProgress = false;
    QProcess m_process;
    QByteArray m_outputLine;
    QByteArray m_output;
    QByteArray m_logLine;
    QByteArray m_log;
    bool m_cancelRequested = false;
    Completer<bool> m_started;
    Completer<Outcome> m_done;
};

// Where the ffmpeg and ffprobe programs come from, and the arguments every ffmpeg run gets first.
class WFfmpegRunner {
public:
    static WFfmpegRunner& instance();

    // In front of every ffmpeg run: no banner, no reading of standard input (so an overwrite prompt
    // can never stall a run), overwrite, and machine-readable progress on standard output.
    static QStringList runPrefix();

    // Starts ffmpeg with runPrefix() + arguments; fails with a WException when it cannot start.
    QCoro::Task<std::shared_ptr<WFfmpegRun>> start(QStringList arguments, WFfmpegRun::Callbacks callbacks);
    // Runs ffprobe with the arguments to completion; fails with a WException when it cannot start.
    QCoro::Task<WFfmpegRun::Outcome> probe(QStringList arguments);

    QString ffmpegProgram() const { return m_ffmpeg; }
    QString ffprobeProgram() const { return m_ffprobe; }
    // Tests: other programs in place of the tools; empty texts restore "ffmpeg" and "ffprobe".
    void setPrograms(const QString& ffmpeg, const QString& ffprobe);

private:
    WFfmpegRunner() = default;

    QString m_ffmpeg = QStringLiteral("ffmpeg");
    QString m_ffprobe = QStringLiteral("ffprobe");
};
