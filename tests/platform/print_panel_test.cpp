/*
 * Prints generated PDFs through the dialog panel and checks the outcome from outside: by page
 * count in the output file, by the dialog on screen, and by the task that print() returns. The
 * dialog test must pump the event loop through waitUntil, since both the dialog and its answer
 * arrive later. The registry test swaps a process-wide service and ends with a reset.
 */
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "platform/w_print_panel.h"

#include "support/task_outcome.h"
#include "support/wait.h"

#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A PDF of `pages` pages, each with its number written large.
QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page open, so 3 pages need two newPage() calls; one
        // before page 1 would leave a blank sheet in front.
        if (i > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("Inter"), 48));
        painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, QString::number(i + 1));
    }
    // Ending the painter completes the PDF in `bytes`; returned earlier, it would lack its closing
    // part.
    painter.end();
    return bytes;
}

QPrintDialog* openPrintDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QPrintDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

TEST(PrintPanel, PaintsEveryPageOfTheDocumentOntoThePrinter)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    ASSERT_TRUE(WPrintDialogPanel::paintDocument(pdfOfPages(3), printer));
    QPdfDocument printed;
    printed.load(dir.filePath(QStringLiteral("printed.pdf")));
    EXPECT_EQ(printed.pageCount(), 3);
    EXPECT_FALSE(WPrintDialogPanel::paintDocument(QByteArray("not a pdf"), printer));
}

TEST(PrintPanel, OpensWithoutBlockingAndACancelAnswersFalse)
{
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    WPrintDialogPanel panel;
    auto printing = testsupport::watch(panel.print(pdfOfPages(1), QStringLiteral("Lecture")));
    ASSERT_TRUE(testsupport::waitUntil([] { return openPrintDialog() != nullptr; }));
    // The dialog is on screen and the task still open, which shows that print() came back without
    // waiting for an answer.
    EXPECT_FALSE(printing->done);
    EXPECT_EQ(openPrintDialog()->printer()->docName(), QStringLiteral("Lecture"));
    openPrintDialog()->reject();
    ASSERT_TRUE(testsupport::waitUntil([&] { return printing->done; }));
    EXPECT_EQ(printing->value, false);
}

TEST(PrintPanel, TheServiceIsTheDialogUntilATestReplacesIt)
{
    EXPECT_NE(dynamic_cast<WPrintDialogPanel*>(WPlatformServices::printPanel().get()), nullptr);
    auto fake = std::make_shared<WFakePrintPanel>();
    WPlatformServices::setPrintPanel(fake);
    EXPECT_EQ(WPlatformServices::printPanel(), fake);
    WPlatformServices::reset();
    EXPECT_NE(dynamic_cast<WPrintDialogPanel*>(WPlatformServices::printPanel().get()), nullptr);
}
