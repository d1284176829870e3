/*
 * Runs the file and PDF helpers on documents written for each test and checks the values and
 * failure messages they end with. A pick takes its answer from the fixture's picker, so
 * picker->file has to be set before the call starts. The helpers work asynchronously: await gives
 * the value of a call that succeeds, exceptionOf the exception of one that fails. Expected
 * messages are mostly looked up by key at run time.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "sources_fixture.h"

#include "kit/w_i18n.h"
#include "kit/w_number_utils.h"
#include "sources/files/file_utils.h"
#include "sources/files/w_pdf_utils.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <QRegularExpression>

using namespace sourcestest;

namespace {

class PdfFileUtilsTest : public SourcesFixture {
protected:
    QString pages(int count) { return pdfOfPages(count); }

    WPdfUtils& pdf() { return WPdfUtils::instance(); }

    // The message a failed pick ends with.
    QString pickFailure(qint64 maxSizeInKb, std::optional<qint64> page = std::nullopt)
    {
        return testsupport::exceptionOf(FileUtils::instance().pickPDF(maxSizeInKb, page)).message;
    }
};

} // namespace

TEST_F(PdfFileUtilsTest, ExtensionTablesAndDateNames)
{
    // The extension is read without the query and in either case, and webm counts as audio and as
    // video, so this one name answers both questions.
    EXPECT_TRUE(FileUtils::isAudio(QStringLiteral("photo.WEBM?x=1")));
    EXPECT_TRUE(FileUtils::isVideo(QStringLiteral("photo.WEBM?x=1")));
    EXPECT_TRUE(FileUtils::isPDF(QStringLiteral("/a/b.PDF")));
    EXPECT_FALSE(FileUtils::isPDF(QStringLiteral("/a/pdf")));
    EXPECT_TRUE(FileUtils::isImage(QStringLiteral("x.jpeg")));
    EXPECT_TRUE(FileUtils::isTxt(QStringLiteral("x.txt")));
    EXPECT_FALSE(FileUtils::isAudio(QStringLiteral("x.mp4")));

    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.m4a$"));
    EXPECT_TRUE(form.match(FileUtils::getDateFileName(QStringLiteral("m4a"))).hasMatch());
    // A dot given with the extension is not doubled: the pattern wants digits right before one
    // dot, so a name ending in ..m4a would fail.
    EXPECT_TRUE(form.match(FileUtils::getDateFileName(QStringLiteral(".m4a"))).hasMatch());
}

TEST_F(PdfFileUtilsTest, PickFileGoesThroughThePickerAndNothingPickedFails)
{
    picker->file = path(QStringLiteral("a.pdf"));
    EXPECT_EQ(await(FileUtils::instance().pickFile({ QStringLiteral("pdf") })), path(QStringLiteral("a.pdf")));
    picker->file.reset();
    EXPECT_EQ(pickFailure(10), wTr(Msg::commonNotFileSelected));
    EXPECT_EQ(picker->fileExtensions, QStringList({ QStringLiteral("pdf"), QStringLiteral("PDF") }));
}

TEST_F(PdfFileUtilsTest, PickPdfChecksValiditySizeAndPages)
{
    const QString small = makePdf(QStringLiteral("small.pdf"), { QStringLiteral("one") });
    // The limit in whole kilobytes lies just above the file: 5500 bytes would give 5 + 2 = 7, and
    // padTo then fills the file to exactly 7168 bytes, the last size accepted.
    const qint64 kb = QFileInfo(small).size() / 1024 + 2;
    padTo(small, kb * 1024);
    picker->file = small;
    EXPECT_EQ(await(FileUtils::instance().pickPDF(kb)), small);
    padTo(small, kb * 1024 + 1);
    EXPECT_EQ(pickFailure(kb),
        wTr(Msg::commonFileTooLarge,
            QMap<QString, QString> { { QStringLiteral("display_max_size"), WIntExtension::toMbWithUnit(kb * 1024) } }));

    picker->file = path(QStringLiteral("notes.pdf"));
    writeFile(*picker->file, "plain text, not a document");
    EXPECT_EQ(pickFailure(1000), wTr(Msg::utilsPdfInvalidPdf));

    // A size limit of 100000 leaves the decision to the page limit: 800 pages of 800 pass, 801 do
    // not, and the message names the limit, not the count.
    picker->file = pages(800);
    EXPECT_EQ(await(FileUtils::instance().pickPDF(100000, 800)), *picker->file);
    picker->file = pages(801);
    EXPECT_EQ(pickFailure(100000, 800), wTrCount(Msg::commonFileTooManyPages, 800));
}

TEST_F(PdfFileUtilsTest, EncryptedDocumentNeedsAPasswordAndItsPagesCannotBeCounted)
{
    const QString plain = makePdf(QStringLiteral("plain.pdf"), { QStringLiteral("secret"), QStringLiteral("more") });
    const QString locked = encryptPdf(plain);

    EXPECT_TRUE(await(pdf().isPasswordProtected(locked)));
    EXPECT_FALSE(await(pdf().isPasswordProtected(plain)));
    EXPECT_TRUE(await(pdf().isValidPdf(locked)));
    EXPECT_EQ(await(pdf().getPageCount(locked)), std::nullopt);
    EXPECT_EQ(await(pdf().getPageCount(plain)), 2);
    // Pages that cannot be counted do not stop a pick.
    picker->file = locked;
    EXPECT_EQ(await(FileUtils::instance().pickPDF(100000, 800)), locked);
    EXPECT_EQ(
        testsupport::exceptionOf(pdf().readPdf(locked)).message, wTr(Msg::utilsPdfErrorOccurredAndTryAnotherFile));
}

TEST_F(PdfFileUtilsTest, ReadsTextWholeOrUpToALength)
{
    const QString doc
        = makePdf(QStringLiteral("doc.pdf"), { QStringLiteral("abcd"), QStringLiteral("efghijklmnopqrstuvwx") });
    EXPECT_EQ(await(pdf().readPdfText(doc)).simplified(), QStringLiteral("abcd efghijklmnopqrstuvwx"));
    // 4 characters do not reach 10, so the second page is read too; the result is cut at 10.
    EXPECT_EQ(await(pdf().readPdfTextWithMaxLength(doc, 10)), QStringLiteral("abcd\nefghi"));
    // 3 is less than the first page's 4 characters, so the cut falls inside that page. In the case
    // of 10 above the line break counts too: 4 + 1 + 5.
    EXPECT_EQ(await(pdf().readPdfTextWithMaxLength(doc, 3)), QStringLiteral("abc"));

    const QString scanned = makePdf(QStringLiteral("scan.pdf"), { QString() });
    EXPECT_EQ(await(pdf().readPdfText(scanned)), QString());
    EXPECT_EQ(await(pdf().readPdfTextWithMaxLength(scanned, 100)), QString());

    const QString text = path(QStringLiteral("notes.txt"));
    writeFile(text, "hello");
    EXPECT_EQ(testsupport::exceptionOf(pdf().readPdf(text)).message, wTr(Msg::utilsPdfNotAPdfFile));
    // The same five bytes under another name give another message: the .txt file is refused as no
    // PDF at all, the .pdf one only when its content cannot be read.
    const QString broken = path(QStringLiteral("broken.pdf"));
    writeFile(broken, "hello");
    EXPECT_EQ(testsupport::exceptionOf(pdf().readPdfTextWithMaxLength(broken, 5)).message,
        wTr(Msg::utilsPdfErrorOccurredAndTryAnotherFile));
    EXPECT_FALSE(await(pdf().isValidPdf(broken)));
    EXPECT_EQ(await(pdf().getPageCount(broken)), std::nullopt);
}

TEST_F(PdfFileUtilsTest, CoverIsTheFirstPageFiveHundredPixelsWide)
{
    const QString doc = makePdf(QStringLiteral("c.pdf"), { QStringLiteral("x") });
    const QImage cover = QImage::fromData(await(pdf().getCover(doc)));
    ASSERT_FALSE(cover.isNull());
    EXPECT_EQ(cover.width(), 500);
    QPdfDocument document;
    ASSERT_EQ(document.load(doc), QPdfDocument::Error::None);
    const QSizeF page = document.pagePointSize(0);
    // The page's proportions are kept and the height is rounded: a page of 595 by 842 points would
    // give 500 * 842 / 595 = 707.6, so 708 pixels.
    EXPECT_EQ(cover.height(), qRound(500.0 * page.height() / page.width()));
    const QString broken = path(QStringLiteral("broken.pdf"));
    writeFile(broken, "hello");
    EXPECT_EQ(testsupport::exceptionOf(pdf().getCover(broken)).message, QStringLiteral("Invalid pdf"));
}

TEST_F(PdfFileUtilsTest, ImagesBecomePagesOfTheFirstImagesSize)
{
    const auto png = [](int width, int height, QColor color) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const QString out = path(QStringLiteral("images.pdf"));
    writeFile(out, "old content");
    EXPECT_EQ(await(pdf().exportImagesToPdf({ png(1080, 1920, Qt::red), png(1920, 1080, Qt::blue) }, out)), out);
    QPdfDocument document;
    ASSERT_EQ(document.load(out), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        // One image pixel becomes one point, and the first image sets the size of both pages,
        // although the second is 1920 by 1080.
        EXPECT_NEAR(document.pagePointSize(page).width(), 1080, 0.5);
        EXPECT_NEAR(document.pagePointSize(page).height(), 1920, 0.5);
    }
    // The landscape image is letterboxed: blue across the middle, nothing drawn above it.
    const QImage second = document.render(1, QSize(108, 192)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(QColor(second.pixel(54, 96)).blue(), 240);
    // Blue times alpha is 0 where nothing is drawn and 255 * 255 = 65025 for opaque blue, above
    // the bound of 61200. Scaled to the page's width the image covers about 61 of the 192 rows,
    // roughly 66 to 126, so row 10 lies outside it.
    EXPECT_LT(QColor(second.pixel(54, 10)).blue() * qAlpha(second.pixel(54, 10)), 240 * 255);

    // Bytes that decode to no image do not fail the export: the file is replaced by one whose
    // first page measures 1376 by 768.
    EXPECT_EQ(await(pdf().exportImagesToPdf({ QByteArray("not an image") }, out)), out);
    ASSERT_EQ(document.load(out), QPdfDocument::Error::None);
    EXPECT_NEAR(document.pagePointSize(0).width(), 1376, 0.5);
    EXPECT_NEAR(document.pagePointSize(0).height(), 768, 0.5);
}
