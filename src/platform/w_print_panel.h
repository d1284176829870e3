#pragma once

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

// The system print panel for a rendered PDF document.
class WPrintPanel {
public:
    virtual ~WPrintPanel() = default;
    // Shows the panel for the document named `jobName`; completes when the panel closes: true
    // once the document went to the printer, false when the user cancelled.
    virtual QCoro::Task<bool> print(QByteArray pdf, QString jobName) = 0;
};

// The toolkit's print dialog, opened without blocking; accepted, it paints each page of the
// document onto the chosen printer.
class WPrintDialogPanel : public WPrintPanel {
public:
    QCoro::Task<bool> print(QByteArray pdf, QString jobName) override;
    // Paints every page of the PDF onto the printer's pages; false when the document cannot be
    // read.
    static bool paintDocument(const QByteArray& pdf, class QPrinter& printer);
};
