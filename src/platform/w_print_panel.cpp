/*
 * Forwards painting and printing to two entry points of the print module, and turns the dialog's
 * callback into an awaitable answer.
 */
#include "platform/w_print_panel.h"

#include "platform/w_module.h"
#include "platform/w_platform_done.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <memory>

namespace {

// Printing lives in a module of its own (the print dialog and the PDF reader), loaded on the
// first print.
const QString& printModule()
{
    static const QString name = QStringLiteral("libostrel_print.so");
    return name;
}

} // namespace

bool WPrintDialogPanel::paintDocument(const QByteArray& pdf, QPrinter& printer)
{
    using Paint = bool (*)(const QByteArray&, QPrinter&);
    const auto paint = wModuleFunction<Paint>(printModule(), "ostrel_print_paint");
    return paint && paint(pdf, printer);
}

QCoro::Task<bool> WPrintDialogPanel::print(QByteArray pdf, QString jobName)
{
    using Open = void (*)(const QByteArray&, const QString&, QWidget*, const std::function<void(bool)>&);
    const auto open = wModuleFunction<Open>(printModule(), "ostrel_print_open");
    // A missing module or symbol gives the same false as a cancelled dialog.
    if (!open)
        co_return false;
    auto done = std::make_unique<WPlatformDone>();
    // The coroutine owns the answer object, so the callback holds only a guarded pointer: if the
    // task is destroyed first, a late callback finds null and does nothing.
    QPointer<WPlatformDone> answer(done.get());
    open(pdf, jobName, QApplication::activeWindow(), [answer](bool printed) {
        if (answer)
            answer->finish(printed);
    });
    // An answer given while open() was still running is not lost, because wait() returns a stored
    // value at once.
    const QVariant printed = co_await done->wait();
    co_return printed.toBool();
}
