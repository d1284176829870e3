// The printing module (libostrel_print.so): the toolkit's print dialog and the PDF pages painted
// onto the printer, loaded by the application on its first print.
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <functional>
#include <memory>

#define OSTREL_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

OSTREL_MODULE_ENTRY bool ostrel_print_paint(const QByteArray& pdf, QPrinter& printer)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0)
            printer.newPage();
        const QSizeF points = document.pagePointSize(i);
        const QSize size = points.scaled(page.size(), Qt::KeepAspectRatio).toSize();
        const QImage image = document.render(i, size);
        painter.drawImage(QRect(QPoint(0, 0), size), image);
    }
    painter.end();
    return true;
}

// Opens the print dialog without blocking; `done` hears whether the document went to the printer
// (accepted and painted) or not (cancelled, or the dialog went away), perhaps more than once.
OSTREL_MODULE_ENTRY void ostrel_print_open(
    const QByteArray& pdf, const QString& jobName, QWidget* parent, const std::function<void(bool)>& done)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(jobName);
    QObject::connect(
        dialog, &QDialog::accepted, dialog, [done, printer, pdf] { done(ostrel_print_paint(pdf, *printer)); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [done] { done(false); });
    QObject::connect(dialog, &QObject::destroyed, [done] { done(false); });
    dialog->open();
}
