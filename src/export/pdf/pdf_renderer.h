#pragma once

#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_ui_clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

// A folder of its own under the temporary directory's "pdfs" for one export: the pictures and the
// PDF of a rendering, the file handed to the share sheet. Removed with its content when the
// object goes, or at once when the app goes away.
class PdfWorkFolder {
public:
    // Creates "<temporary directory>/pdfs/<prefix>-XXXXXX"; throws a WException when it cannot.
    explicit PdfWorkFolder(const QString& prefix);
    ~PdfWorkFolder();
    PdfWorkFolder(const PdfWorkFolder&) = delete;
    PdfWorkFolder& operator=(const PdfWorkFolder&) = delete;

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;
    // Removes the folder now; later calls do nothing.
    void remove();

    // "<temporary directory>/pdfs".
    static QString root();
    // Removes every folder still open (the app is going away).
    static void removeAll();

private:
    QString m_path;
};

// What a rendering gave.
struct PdfRenderResult {
    QByteArray pdf;
    int pages = 0;
};

class PdfRenderRun;

// Lays HTML out as PDF in a child process: Debian's Python in isolated mode running the driver
// shipped beside the executable (WeasyPrint), given an argument list, never a shell. The job (its
// folders as one JSON line, then the HTML) goes in on standard input; the driver reads no file
// outside the render folder and the font cache and nothing from the network. One child renders
// one document. A child is killed when its export is cancelled, when the app goes away or when it
// runs past its time-out; its standard error goes to the log without addresses.
// Loading the renderer takes a child about as long as laying out a page, so after a rendering one
// spare child is started that loads it and waits for the next export; it goes after a while
// without one, and with the app.
class PdfRenderer : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString python; // the interpreter, run with -I
        QString driver; // the driver script
        qint64 timeoutMs = 180000; // on the kit's clock
        // The child's address space (RLIMIT_AS); 0 for no limit. A document that needs more ends
        // the export as too large instead of taking the machine's memory.
        qint64 memoryLimitBytes = kDefaultMemoryLimitMb * 1024 * 1024;
        bool keepSpare = true;
        qint64 spareIdleMs = 300000; // on the kit's clock
    };

    static constexpr qint64 kDefaultMemoryLimitMb = 2048;
    // What the driver exits with when it ran out of memory.
    static constexpr int kOutOfMemoryExit = 3;

    static PdfRenderer& instance();
    // The deployment's "pdf_python" (else /usr/bin/python3), "pdf/ostrel_pdf_render.py" beside
    // the executable and the deployment's "pdf_memory_limit_mb" (else 2048).
    static Settings defaultSettings();
    const Settings& settings() const { return m_settings; }
    // Also ends the spare child, which runs the former settings.
    void setSettings(Settings settings);

    // Renders `html` whose relative addresses name files in `folder`; the PDF is written there.
    // Fails with a WException of type "error" when the child cannot start, fails, runs out of
    // memory (its message says the note is too large) or times out, leaving no PDF file behind,
    // and with the cancellation when `cancel` fires first.
    QCoro::Task<PdfRenderResult> render(QByteArray html, QString folder, QString fontFolder, WCancelTokenPtr cancel);

    // Children rendering now, by process id.
    QList<qint64> runningProcessIds() const;
    // The spare child waiting for a job, if any.
    std::optional<qint64> spareProcessId() const;
    // Kills every child, the spare too (the app is going away).
    void stopAll();

    // Standard error of a child as it may be logged: addresses replaced by "<address>".
    static QString withoutAddresses(const QString& text);

private:
    PdfRenderer();
    ~PdfRenderer() override;
    QStringList arguments() const;
    std::unique_ptr<PdfRenderRun> newRun() const;
    void startSpare();
    void dropSpare();

    Settings m_settings;
    std::unique_ptr<PdfRenderRun> m_spare;
    WUiTimer m_spareTimer;
};
