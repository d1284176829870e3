/*
 * Drives the creation of a source from a PDF end to end, with a scripted server and a substitute
 * file picker. A document is either handed in, which skips the options menu, or picked after a
 * choice in that menu; it is then uploaded whole or reduced to its text. Each test starts the
 * operation, keeps its pending outcome, works the menus and dialogs while it runs, and only then
 * settles it. An outcome ends as a model, as an empty optional when the user was shown an alert or
 * closed the menu, or as an error.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "wizard_fixture.h"

#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/w_number_utils.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/sheets/text_sheet.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace sourcestest;

namespace {

class SourcePdfRoadTest : public WizardFixture {
protected:
    QString lockedPdf() { return encryptPdf(makePdf(QStringLiteral("plain.pdf"), { QStringLiteral("secret") })); }

    // The wizard with a document handed in, as shared-in media bring it.
    std::shared_ptr<testsupport::TaskOutcome<std::optional<SourceModel>>> handIn(const QString& file)
    {
        // Setting the file is what makes this a handed-in document. The call returns at once with
        // a pending outcome, which the test must settle before reading it.
        SourceCreateInputs inputs;
        inputs.file = file;
        return watch(SourceUtils::beforeCreateSource(page, QStringLiteral("media_pdf2"), true, false, inputs));
    }

    // The message of the alert on top, empty when there is none.
    QString alertMessage() const
    {
        // An empty string covers both no alert and an alert without a message label, so tests can
        // poll this until text appears.
        auto* alert = top<WIosAlertView>();
        auto* message = alert ? alert->findChild<QLabel*>(QStringLiteral("message")) : nullptr;
        return message ? message->text() : QString();
    }

    // Chooses an option of the PDF options menu as a tap on its row does.
    bool choose(const QString& id)
    {
        // The menu opens some time after the operation starts, so it is awaited first. False means
        // that it never came up or has no such row, and callers assert on the result before
        // settling the outcome.
        if (!testsupport::waitUntil([this] { return top<TDraggableMenuSheet>() != nullptr; }))
            return false;
        TDraggableMenuRow* row = top<TDraggableMenuSheet>()->row(id);
        if (!row)
            return false;
        // The click lands inside the row but away from its centre, a third of the way across.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, row->height() / 2));
        QApplication::processEvents();
        return true;
    }
};

} // namespace

TEST_F(SourcePdfRoadTest, AHandedInDocumentSkipsTheOptionsAndIsUploadedWhole)
{
    // Two pages of one word each give the expected page count of 2 and a content of both texts
    // joined by a newline; the title is the file name without its suffix.
    const QString file
        = makePdf(QStringLiteral("Quarterly report.pdf"), { QStringLiteral("First"), QStringLiteral("Second") });
    auto outcome = handIn(file);
    ASSERT_TRUE(settledTicking(outcome));
    ASSERT_FALSE(outcome->failure) << (outcome->error ? outcome->error->message.toStdString() : "");
    ASSERT_TRUE(outcome->value && *outcome->value);
    const SourceModel& source = **outcome->value;
    EXPECT_EQ(source.type, QStringLiteral("pdf2"));
    EXPECT_EQ(source.title, QStringLiteral("Quarterly report"));
    EXPECT_EQ(source.content, QStringLiteral("First\nSecond"));
    ASSERT_TRUE(source.payload);
    EXPECT_EQ(source.payload->pdf_page, 2);
    // Integer division: the size is stored in whole thousands of bytes, rounded down.
    EXPECT_EQ(source.payload->file_size, QFileInfo(file).size() / 1000);
    // The order matters: the cover is sent before the document, each under its own path.
    ASSERT_EQ(uploads().size(), 2);
    EXPECT_TRUE(uploads()[0].first.endsWith(QStringLiteral("source/pdf2/cover")));
    EXPECT_EQ(uploads()[0].second, QStringLiteral("cover.jpeg"));
    EXPECT_TRUE(uploads()[1].first.endsWith(QStringLiteral("source/pdf2")));
    EXPECT_EQ(uploads()[1].second, QStringLiteral("Quarterly report.pdf"));
    ASSERT_TRUE(source.payload->remote_url && source.payload->thumbnail_url);
    // Cutting the upload base off the stored address leaves the key under which the server holds
    // the object, so the bytes can be compared with the file on disk.
    const QString key = source.payload->remote_url->mid(server.uploadUrlBase().size());
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(server.object(key), original.readAll());
    const QString cover = source.payload->thumbnail_url->mid(server.uploadUrlBase().size());
    EXPECT_FALSE(QImage::fromData(*server.object(cover), "JPEG").isNull());
    // No options menu was opened, and no dialog is left above the page.
    EXPECT_EQ(top<TDraggableMenuSheet>(), nullptr);
    EXPECT_EQ(routeCount(), 1);
}

TEST_F(SourcePdfRoadTest, SizeInThousandsOfBytesAndNoCoverStartsTheDocumentAtThirtyPercent)
{
    const QString file = makePdf(QStringLiteral("blank.pdf"), { QString() });
    // 2500 bytes make the size check at the end meaningful: 2500 / 1000 gives 2, not 3.
    padTo(file, 2500);
    // The cover's upload fails; the document's is held until the dialog has shown its share.
    server.script(QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500).times(1));
    // Scripts for the same path are used up in the order they were added, one request each, so the
    // cover takes the 500 and the document takes the delay.
    server.script(QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::delay(600000).times(1));
    auto outcome = handIn(file);
    // The second request shows that a failed cover does not stop the document from being sent.
    ASSERT_TRUE(testsupport::waitUntil([this] { return server.count(QStringLiteral("/rest/zub_gcp_upload")) == 2; }));
    LoadingDialog* dialog = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        dialog = root->findChild<LoadingDialog*>();
        // The dialog is looked up again on every poll, and a progress that is not set yet counts
        // as 0.
        return dialog && dialog->progressValue().value_or(0) > 0;
    }));
    // The cover's share of 0.3 is counted even though its upload failed.
    EXPECT_GE(*dialog->progressValue(), 0.3);
    server.clearScripts();
    // Let the held answer go by cancelling and starting again without scripts.
    dialog->cancelButton()->click();
    ASSERT_TRUE(settledTicking(outcome));
    ASSERT_TRUE(outcome->error);
    // Cancelling ends in an error of its own kind, not in the empty optional that a closed menu
    // gives.
    EXPECT_TRUE(outcome->error->isCancelledError());

    // This time only the cover fails, so the run completes with a model that has a document
    // address but no thumbnail.
    server.script(QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500).times(1));
    auto again = handIn(file);
    ASSERT_TRUE(settledTicking(again));
    ASSERT_TRUE(again->value && *again->value);
    const SourceModel& source = **again->value;
    EXPECT_EQ(source.payload->file_size, 2);
    EXPECT_FALSE(source.payload->thumbnail_url.has_value());
    EXPECT_TRUE(source.payload->remote_url.has_value());
    EXPECT_EQ(source.content, QString());
}

TEST_F(SourcePdfRoadTest, AHandedInDocumentOverThePageLimitShowsTheAlert)
{
    // 801 pages is one over the limit of 800. The refusal comes back as an empty optional beside
    // the alert, not as an error, and nothing is uploaded.
    auto outcome = handIn(pdfOfPages(801));
    ASSERT_TRUE(settledTicking(outcome));
    ASSERT_TRUE(outcome->value);
    EXPECT_FALSE(outcome->value->has_value());
    // The outcome may settle before the alert is on screen, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !alertMessage().isEmpty(); }));
    EXPECT_EQ(alertMessage(), wTrCount(Msg::commonFileTooManyPages, 800));
    EXPECT_EQ(uploads().size(), 0);
}

TEST_F(SourcePdfRoadTest, AHandedInDocumentOverTheSizeLimitFails)
{
    // The limit is set in units of 1024 bytes and has to be in place before the document is handed
    // in.
    mountConfig(Json { { "max_uploaded_pdf_size_in_kb", 1 } });
    const QString file = makePdf(QStringLiteral("big.pdf"), { QStringLiteral("big") });
    // The target is 1025 plus the file's own size, so it is above 1024 bytes however small the
    // generated document is.
    padTo(file, 1025 + QFileInfo(file).size());
    auto outcome = handIn(file);
    ASSERT_TRUE(settledTicking(outcome));
    ASSERT_TRUE(outcome->error);
    // Unlike the page limit, the size limit reaches the caller as an error carrying the message.
    EXPECT_EQ(outcome->error->message,
        wTr(Msg::commonFileTooLarge, { { QStringLiteral("display_max_size"), WIntExtension::toMbWithUnit(1024) } }));
}

TEST_F(SourcePdfRoadTest, APasswordProtectedDocumentShowsTheAlertUnderEitherOption)
{
    const QString locked = lockedPdf();
    const QString expected = wTr(Msg::commonPwdPdfErrorText);
    // Uploaded whole, handed in.
    auto whole = handIn(locked);
    ASSERT_TRUE(settledTicking(whole));
    ASSERT_TRUE(whole->value);
    EXPECT_FALSE(whole->value->has_value());
    ASSERT_TRUE(testsupport::waitUntil([this] { return !alertMessage().isEmpty(); }));
    EXPECT_EQ(alertMessage(), expected);
    // The first alert has to be gone before the second half starts; otherwise alertMessage() would
    // read the old one and the last check would prove nothing.
    WNavigatorUtils::safePop(top<WIosAlertView>());
    ASSERT_TRUE(testsupport::waitUntil([this] { return routeCount() == 1; }));

    // Text extraction, picked.
    picker->file = locked;
    auto extracted = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("pdf2"), true, false));
    ASSERT_TRUE(choose(QStringLiteral("text")));
    ASSERT_TRUE(settledTicking(extracted));
    ASSERT_TRUE(extracted->value);
    EXPECT_FALSE(extracted->value->has_value());
    ASSERT_TRUE(testsupport::waitUntil([this] { return !alertMessage().isEmpty(); }));
    EXPECT_EQ(alertMessage(), expected);
    // Counts both runs: neither option sends a locked document to the server.
    EXPECT_EQ(uploads().size(), 0);
}

TEST_F(SourcePdfRoadTest, ExtractedTextGoesThroughTheTextSheetAndIsStoredOnlyForPdf2)
{
    for (const char* type : { "pdf", "pdf2" }) {
        SCOPED_TRACE(type);
        // Empties the server's log so that requests of the previous round are not counted in this
        // one.
        server.clearLog();
        picker->file = makePdf(QStringLiteral("Minutes.pdf"), { QStringLiteral("Agenda"), QStringLiteral("Actions") });
        auto outcome = watch(SourceUtils::beforeCreateSource(page, QString::fromLatin1(type), true, false));
        ASSERT_TRUE(choose(QStringLiteral("text")));
        ASSERT_TRUE(testsupport::waitUntil([this] { return top<TextSheet>() != nullptr; }));
        TextSheet* sheet = top<TextSheet>();
        EXPECT_EQ(sheet->editor()->toPlainText(), QStringLiteral("Agenda\nActions"));
        // The operation waits on the sheet, so the outcome can settle only after this submit; the
        // text goes through unedited.
        sheet->submit();
        ASSERT_TRUE(settledTicking(outcome));
        ASSERT_TRUE(outcome->value && *outcome->value);
        const SourceModel& source = **outcome->value;
        EXPECT_EQ(source.title, QStringLiteral("Minutes"));
        EXPECT_EQ(source.content, QStringLiteral("Agenda\nActions"));
        // "Agenda" is 6, the newline 1 and "Actions" 7, which makes 14.
        EXPECT_EQ(source.payload->text_length, 14);
        EXPECT_FALSE(source.payload->remote_url.has_value());
        const bool stored = QString::fromLatin1(type) == QLatin1String("pdf2");
        // On this road the stored document's address goes into url while remote_url stays empty; a
        // document uploaded whole fills remote_url instead.
        EXPECT_EQ(source.payload->url.has_value(), stored);
        // One upload at most, because no cover is sent along with extracted text.
        ASSERT_EQ(uploads().size(), stored ? 1 : 0);
        if (stored) {
            EXPECT_TRUE(uploads().first().first.endsWith(QStringLiteral("source/pdf2")));
        }
    }
}

TEST_F(SourcePdfRoadTest, ClosingTheOptionsEndsWithNoneAndAPickedDocumentIsCheckedByThePicker)
{
    auto closed = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("pdf2"), true, false));
    ASSERT_TRUE(testsupport::waitUntil([this] { return top<TDraggableMenuSheet>() != nullptr; }));
    EXPECT_EQ(top<TDraggableMenuSheet>()->shownItems().size(), 2);
    // Popping the menu without a choice must still settle the operation, with an empty optional
    // and no error.
    WNavigatorUtils::safePop(top<TDraggableMenuSheet>());
    ASSERT_TRUE(settledTicking(closed));
    ASSERT_TRUE(closed->value);
    EXPECT_FALSE(closed->value->has_value());

    picker->file = pdfOfPages(801);
    auto refused = watch(SourceUtils::beforeCreateSource(page, QStringLiteral("pdf2"), true, false));
    ASSERT_TRUE(choose(QStringLiteral("pdf")));
    ASSERT_TRUE(settledTicking(refused));
    ASSERT_TRUE(refused->error);
    // The same page limit gives a different ending here: a picked document fails with an error
    // holding the text that a handed-in one shows in an alert.
    EXPECT_EQ(refused->error->message, wTrCount(Msg::commonFileTooManyPages, 800));
}
