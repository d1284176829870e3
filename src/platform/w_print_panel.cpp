#include "platform/w_print_panel.h"

#include "platform/w_platform_done.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

bool WPrintDialogPanel::paintDocument(const QByteArray& pdf, QPrinter& printer)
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

QCoro::Task<bool> WPrintDialogPanel::print(QByteArray pdf, QString jobName)
{
    auto done = std::make_unique<WPlatformDone>();
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    auto* dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(jobName);
    WPlatformDone* answer = done.get();
    QObject::connect(dialog, &QDialog::accepted, answer,
        [answer, printer, pdf]() { answer->finish(WPrintDialogPanel::paintDocument(pdf, *printer)); });
    QObject::connect(dialog, &QDialog::rejected, answer, [answer]() { answer->finish(false); });
    QObject::connect(dialog, &QObject::destroyed, answer, [answer]() { answer->finish(false); });
    dialog->open();
    const QVariant printed = co_await done->wait();
    co_return printed.toBool();
}
