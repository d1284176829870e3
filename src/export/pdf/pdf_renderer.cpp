/*
 * Runs one child process per document and turns its end into a PDF or an exception. A run collects
 * the child's output, error text and exit state and completes once, while the render coroutine
 * waits for it, sorts out the outcome and reads the file the child wrote. Work folders and busy
 * runs are kept in process-wide sets, so that quitting can stop the children first and then delete
 * the folders. After a success a spare run is started for the next rendering, and a timer retires
 * it when none comes.
 */
#include "export/pdf/pdf_renderer.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/completer.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

const WLogger kPdfRenderLog(QStringLiteral("MdToPdfUtils"));
// The log keeps the start of what a child said.
constexpr int kPdfRenderLogLines = 40;

// Paths of the work folders not yet removed. Whoever takes a path out of this set deletes the
// folder, so each is deleted once.
QSet<QString>& pdfOpenFolders()
{
    static QSet<QString> folders;
    return folders;
}

WException pdfRenderFailure(const QString& details)
{
    return WException(QStringLiteral("error"), wTr(Msg::utilsPdfExportFailed), details);
}

} // namespace

// One child. It starts at once and waits for its job on standard input (a spare one waits until
// an export hands it one); its process is killed when the run goes, when it is stopped and when
// its time is up.
class PdfRenderRun : public QObject {
public:
    struct Outcome {
        bool started = false;
        bool crashed = false;
        int exitCode = 0;
        QString startError;
        QByteArray output;
        QByteArray log;

        // The driver says so with its exit code; a native library that cannot allocate ends the
        // child after saying so on standard error.
        bool outOfMemory() const
        {
            // A normal exit is judged by its code alone. After a crash the code says nothing, so
            // the error text decides.
            if (!crashed)
                return exitCode == PdfRenderer::kOutOfMemoryExit;
            return log.contains("failed to allocate") || log.contains("Cannot allocate memory")
                || log.contains("std::bad_alloc");
        }
    };

    PdfRenderRun(const QString& program, const QStringList& arguments, qint64 memoryLimitBytes)
    {
        // Runs in the child between fork and exec; both the death signal and the limit stay in
        // force for the program then started.
        m_process.setChildProcessModifier([memoryLimitBytes] {
            // The child dies with the app, however the app ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (memoryLimitBytes > 0) {
                // Soft and hard limit are equal, so the child cannot raise its own again.
                const rlimit limit { rlim_t(memoryLimitBytes), rlim_t(memoryLimitBytes) };
                ::setrlimit(RLIMIT_AS, &limit);
            }
        });
        // The start and the job can come in either order. Whichever is second calls feed(), so the
        // job is written once and only to a started process.
        connect(&m_process, &QProcess::started, this, [this] {
            m_started = true;
            if (m_submitted)
                feed();
        });
        connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_outcome.output += m_process.readAllStandardOutput(); });
        connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_outcome.log += m_process.readAllStandardError(); });
        // A process that never started sends no finished signal, so the outcome is completed here
        // or the waiting coroutine would hang. Other errors are left to the finished handler.
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                m_outcome.startError = m_process.errorString();
                m_done.complete(m_outcome);
            }
        });
        connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            // Takes what is still in the pipes, so the outcome holds the complete output before
            // anyone waiting sees it.
            m_outcome.output += m_process.readAllStandardOutput();
            m_outcome.log += m_process.readAllStandardError();
            m_outcome.started = m_started;
            m_outcome.exitCode = exitCode;
            m_outcome.crashed = status == QProcess::CrashExit;
            m_done.complete(m_outcome);
        });
        m_process.start(program, arguments);
    }

    ~PdfRenderRun() override
    {
        working().remove(this);
        if (m_process.state() != QProcess::NotRunning) {
            // Waiting below would emit finished into the handlers of an object being destroyed, so
            // they are cut off first.
            disconnect(&m_process, nullptr, this, nullptr);
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The runs that were given a job.
    static QSet<PdfRenderRun*>& working()
    {
        static QSet<PdfRenderRun*> all;
        return all;
    }

    // Hands the child its job.
    void submit(QByteArray input)
    {
        // Only from here on does the run count as working; a spare is not in the set, and
        // stopAll() ends it separately.
        working().insert(this);
        m_input = std::move(input);
        m_submitted = true;
        if (m_started)
            feed();
    }

    // Still able to take a job: starting or running, and given none.
    bool idle() const { return !m_submitted && !m_done.isCompleted() && m_process.state() != QProcess::NotRunning; }

    QCoro::Task<Outcome> finished() const { return m_done.future(); }

    void stop()
    {
        // Killing is all that happens here. The finished handler then completes the outcome as
        // crashed, so a stopped run wakes its coroutine the same way as one that ended by itself.
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    }

    qint64 processId() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    void feed()
    {
        m_process.write(m_input);
        // The end of input tells the child that the HTML is complete; the channel closes once the
        // pending bytes are written.
        m_process.closeWriteChannel();
        m_input.clear();
    }

    QProcess m_process;
    QByteArray m_input;
    bool m_started = false;
    bool m_submitted = false;
    Outcome m_outcome;
    Completer<Outcome> m_done;
};

PdfWorkFolder::PdfWorkFolder(const QString& prefix)
{
    if (!QDir().mkpath(root()))
        throw pdfRenderFailure(QStringLiteral("cannot create the folder for PDF files"));
    QTemporaryDir folder(QDir(root()).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!folder.isValid())
        throw pdfRenderFailure(QStringLiteral("cannot create a folder for a PDF: ") + folder.errorString());
    // The temporary object goes at the end of this constructor and would take the folder with it;
    // from here the set and the destructor own the folder.
    folder.setAutoRemove(false);
    m_path = folder.path();
    pdfOpenFolders().insert(m_path);
}

PdfWorkFolder::~PdfWorkFolder()
{
    remove();
}

QString PdfWorkFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

void PdfWorkFolder::remove()
{
    if (m_path.isEmpty())
        return;
    // After removeAll() the path is no longer in the set, so a late destructor deletes nothing.
    if (pdfOpenFolders().remove(m_path))
        QDir(m_path).removeRecursively();
    m_path.clear();
}

QString PdfWorkFolder::root()
{
    return QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("pdfs"));
}

void PdfWorkFolder::removeAll()
{
    // The set is emptied before the deletions, which leaves nothing to do for the folder objects
    // still alive.
    const QSet<QString> folders = std::exchange(pdfOpenFolders(), {});
    for (const QString& folder : folders)
        QDir(folder).removeRecursively();
}

PdfRenderer& PdfRenderer::instance()
{
    static PdfRenderer renderer;
    return renderer;
}

PdfRenderer::PdfRenderer()
    : m_settings(defaultSettings())
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [] {
            // Children go first, as a running one could still write into a folder being removed.
            PdfRenderer::instance().stopAll();
            PdfWorkFolder::removeAll();
        });
        // Without a quit (tests, benchmarks) the spare still goes before the application.
        connect(app, &QObject::destroyed, this, [this] { dropSpare(); });
    }
}

PdfRenderer::~PdfRenderer()
{
    // Past the application's end a process is not taken down safely: the kernel ends the spare
    // with this process.
    if (m_spare)
        m_spare.release();
}

void PdfRenderer::setSettings(Settings settings)
{
    m_settings = std::move(settings);
    // Runs already working keep the interpreter, driver and memory limit they were started with.
    dropSpare();
}

QStringList PdfRenderer::arguments() const
{
    return { QStringLiteral("-I"), m_settings.driver };
}

std::unique_ptr<PdfRenderRun> PdfRenderer::newRun() const
{
    return std::make_unique<PdfRenderRun>(m_settings.python, arguments(), m_settings.memoryLimitBytes);
}

void PdfRenderer::startSpare()
{
    if (!m_settings.keepSpare || m_spare)
        return;
    m_spare = newRun();
    // An idle spare costs memory: it goes after a while without exports.
    m_spareTimer = WUiClock::instance().singleShot(m_settings.spareIdleMs, m_spare.get(), [this] {
        // The run is the timer's own context object, so it is not deleted inside this call.
        // Releasing it at once empties m_spare, and an export coming before the deletion starts a
        // fresh child.
        if (m_spare)
            m_spare.release()->deleteLater();
    });
}

void PdfRenderer::dropSpare()
{
    m_spareTimer.cancel();
    m_spare.reset();
}

std::optional<qint64> PdfRenderer::spareProcessId() const
{
    // A spare whose process has ended by itself is still held but no longer idle, so it is not
    // reported.
    if (!m_spare || !m_spare->idle())
        return std::nullopt;
    return m_spare->processId();
}

PdfRenderer::Settings PdfRenderer::defaultSettings()
{
    Settings settings;
    const WDeploymentSettings deployment = WDeploymentSettings::load();
    const QString python = deployment.text("pdf_python");
    settings.python = python.isEmpty() ? QStringLiteral("/usr/bin/python3") : python;
    // A missing or negative number keeps the default, and 0 switches the limit off. For example,
    // 512 gives 536870912 bytes.
    if (const std::optional<qint64> limitMb = deployment.number("pdf_memory_limit_mb"); limitMb && *limitMb >= 0)
        settings.memoryLimitBytes = *limitMb * 1024 * 1024;
    settings.driver = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pdf/ostrel_pdf_render.py"));
    return settings;
}

QString PdfRenderer::withoutAddresses(const QString& text)
{
    // A match stops at white space, quotes, angle brackets and parentheses, so the words around it
    // stay: url(data:abc) becomes url(<address>).
    static const QRegularExpression address(
        QStringLiteral(R"((?:[A-Za-z][A-Za-z0-9+.\-]*://|data:|mailto:)[^\s"'<>()]*)"));
    QString clean = text;
    clean.replace(address, QStringLiteral("<address>"));
    return clean;
}

QList<qint64> PdfRenderer::runningProcessIds() const
{
    QList<qint64> ids;
    for (const PdfRenderRun* run : PdfRenderRun::working()) {
        if (run->running())
            ids.append(run->processId());
    }
    return ids;
}

void PdfRenderer::stopAll()
{
    dropSpare();
    // The loop only sends kills. The runs stay with their coroutines, which take them out of the
    // set when they destroy them.
    for (PdfRenderRun* run : PdfRenderRun::working())
        run->stop();
}

QCoro::Task<PdfRenderResult> PdfRenderer::render(
    QByteArray html, QString folder, QString fontFolder, WCancelTokenPtr cancel)
{
    if (cancel && cancel->isCancelled())
        throw WException::createCancelException();
    const QString output = QDir(folder).filePath(QStringLiteral("out.pdf"));
    // A spare child has its renderer loaded already; otherwise one starts now.
    std::unique_ptr<PdfRenderRun> run;
    if (m_spare && m_spare->idle()) {
        // The idle timer acts on whatever m_spare holds, so it is cancelled before the child
        // changes hands.
        m_spareTimer.cancel();
        run = std::move(m_spare);
    } else {
        // Clears away a spare that died while waiting.
        dropSpare();
        run = newRun();
    }
    PdfRenderRun* live = run.get();
    // The run is the connection's context: once it is destroyed, a late cancel no longer reaches
    // the pointer.
    if (cancel)
        connect(cancel.get(), &WCancelToken::cancelled, live, [live] { live->stop(); });
    bool timedOut = false;
    WUiTimer timer = WUiClock::instance().singleShot(m_settings.timeoutMs, live, [live, &timedOut] {
        timedOut = true;
        live->stop();
    });
    const QJsonObject job { { QStringLiteral("root"), folder }, { QStringLiteral("fonts"), fontFolder },
        { QStringLiteral("out"), output } };
    // Compact JSON contains no raw line break, even for a path that has one, so the first newline
    // marks where the HTML begins.
    live->submit(QJsonDocument(job).toJson(QJsonDocument::Compact) + '\n' + html);
    html.clear();
    const PdfRenderRun::Outcome outcome = co_await live->finished();
    timer.cancel();
    run.reset();

    const QStringList lines = QString::fromUtf8(outcome.log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < lines.size() && i < kPdfRenderLogLines; ++i)
        kPdfRenderLog.warning(QStringLiteral("renderer: ") + withoutAddresses(lines.at(i)));

    // A cancel counts even when the child had already finished well, so its PDF is removed too.
    const bool failed = (cancel && cancel->isCancelled()) || !outcome.startError.isEmpty() || timedOut
        || outcome.crashed || outcome.exitCode != 0;
    // Whatever a failed child wrote is no document.
    if (failed)
        QFile::remove(output);
    // The order of these checks matters. A cancelled or timed-out child was killed and therefore
    // also reads as crashed, and running out of memory is also a non-zero exit, so the specific
    // causes come before the general failure.
    if (cancel && cancel->isCancelled())
        throw WException::createCancelException();
    if (!outcome.startError.isEmpty())
        throw pdfRenderFailure(QStringLiteral("the renderer could not start: ") + outcome.startError);
    if (timedOut)
        throw pdfRenderFailure(QStringLiteral("the renderer ran out of time"));
    if (outcome.outOfMemory())
        throw WException(QStringLiteral("error"), wTr(Msg::utilsPdfExportTooLarge),
            QStringLiteral("the renderer ran out of memory"));
    if (outcome.crashed || outcome.exitCode != 0)
        throw pdfRenderFailure(QStringLiteral("the renderer failed with code %1").arg(outcome.exitCode));
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        throw pdfRenderFailure(QStringLiteral("the renderer wrote no document"));
    PdfRenderResult result;
    // The PDF is held in memory from here on, so the file can go at once, whether or not the
    // content passes the next check.
    result.pdf = file.readAll();
    file.close();
    QFile::remove(output);
    if (!result.pdf.startsWith("%PDF-"))
        throw pdfRenderFailure(QStringLiteral("the renderer wrote no PDF"));
    // Output that is not a JSON object gives an empty report and a page count of 0; the PDF is
    // still returned.
    const QJsonObject report = QJsonDocument::fromJson(outcome.output.trimmed()).object();
    result.pages = report.value(QStringLiteral("pages")).toInt();
    // The next export finds a child with its renderer loaded.
    startSpare();
    co_return result;
}
