#pragma once

#include "kit/net/w_cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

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

// Lays HTML out as PDF in a child process: Debian's Python in isolated mode running the driver
// shipped beside the executable (WeasyPrint), given an argument list, never a shell. The HTML goes
// in on standard input; the driver reads no file outside the render folder and the font cache and
// nothing from the network. A child is killed when its export is cancelled, when the app goes away
// or when it runs past its time-out; its standard error goes to the log without addresses.
class PdfRenderer : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString python; // the interpreter, run with -I
        QString driver; // the driver script
        qint64 timeoutMs = 180000; // on the kit's clock
    };

    static PdfRenderer& instance();
    // The deployment's "pdf_python" (else /usr/bin/python3) and "pdf/ostrel_pdf_render.py" beside
    // the executable.
    static Settings defaultSettings();
    const Settings& settings() const { return m_settings; }
    void setSettings(Settings settings) { m_settings = std::move(settings); }

    // Renders `html` whose relative addresses name files in `folder`; the PDF is written there.
    // Fails with a WException of type "error" when the child cannot start, fails or times out,
    // and with the cancellation when `cancel` fires first.
    QCoro::Task<PdfRenderResult> render(QByteArray html, QString folder, QString fontFolder, WCancelTokenPtr cancel);

    // Children running now, by process id.
    QList<qint64> runningProcessIds() const;
    // Kills every child (the app is going away).
    void stopAll();

    // Standard error of a child as it may be logged: addresses replaced by "<address>".
    static QString withoutAddresses(const QString& text);

private:
    PdfRenderer();

    Settings m_settings;
};
