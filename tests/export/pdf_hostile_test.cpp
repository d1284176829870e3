// What a note can make a PDF export fetch or read, against the stand-in server: only its own
// pictures are downloaded, only the app's own files are read, and the renderer itself reaches
// nothing outside its folder.
#include "pdf_fixture.h"

#include "export/pdf/pdf_images.h"
#include "stand_in_server.h"

#include <QBuffer>
#include <QImage>

using namespace pdftest;

namespace {

QByteArray pictureBytes(const char* format, QColor color, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class PdfHostileTest : public PdfTest {
protected:
    void SetUp() override
    {
        PdfTest::SetUp();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(outside.isValid());
        server.putObject(QStringLiteral("note/first.png"), pictureBytes("PNG", Qt::red), "image/png");
        server.putObject(QStringLiteral("note/second.jpg"), pictureBytes("JPEG", Qt::blue), "image/jpeg");
        server.putObject(QStringLiteral("note/not-a-picture.png"), "<html>not a picture</html>", "image/png");
        ASSERT_TRUE(
            writeBytes(QDir(appFolder()).filePath(QStringLiteral("inside.png")), pictureBytes("PNG", Qt::green)));
        ASSERT_TRUE(writeBytes(outside.filePath(QStringLiteral("outside.png")), pictureBytes("PNG", Qt::yellow)));
        server.clearLog();
    }

    QString at(const QString& path) const { return server.baseUrl() + path; }

    testserver::StandInServer server;
    QTemporaryDir outside;
};

} // namespace

TEST_F(PdfHostileTest, OnlyTheNotesPicturesAreFetchedAndOnlyTheAppsFilesAreRead)
{
    const QString markdown
        = QStringLiteral(R"md(# Hostile

![first](%1)

![second](%2)

![broken](%3)

<img src="%4">

<link rel="stylesheet" href="%5">

<style>@import url("%6"); body { background: url("%7") }</style>

<iframe src="%8"></iframe>

<svg><image href="%9"/></svg>

<p style="background: url(%10)">styled</p>

[a script](javascript:alert(1)) and [a file](file:///etc/passwd)

![inside](%11)

![outside](%12)

![system](/etc/hostname)

![by scheme](file://%12)

![relative](inside.png)
)md")
              .arg(at("/files/note/first.png"), at("/files/note/second.jpg"), at("/files/note/not-a-picture.png"),
                  at("/raw/img.png"), at("/raw/style.css"), at("/raw/import.css"), at("/raw/background.png"),
                  at("/raw/frame.html"), at("/raw/svg.png"))
              .arg(at("/raw/paragraph.png"), QDir(appFolder()).filePath(QStringLiteral("inside.png")),
                  outside.filePath(QStringLiteral("outside.png")));
    const QByteArray pdf
        = testsupport::await(MdToPdfUtils::instance().convert(markdown, std::nullopt, QStringLiteral("Hostile"), true));
    const PdfReadBack back = PdfReadBack::read(pdf, folder(), QStringLiteral("hostile"));

    QStringList asked;
    for (const testserver::LoggedRequest& request : server.requests())
        asked.append(request.method + QLatin1Char(' ') + request.path);
    EXPECT_EQ(asked,
        QStringList(
            { "GET /files/note/first.png", "GET /files/note/second.jpg", "GET /files/note/not-a-picture.png" }));
    // The two downloaded pictures and the one from the app's documents; nothing else.
    EXPECT_EQ(back.images, 3);
    // The note's HTML is text, and no link leads anywhere but to the site.
    EXPECT_TRUE(back.text().contains(QStringLiteral("<iframe")));
    for (const auto& link : back.links)
        EXPECT_EQ(link.second, kWebsite);
    EXPECT_TRUE(leftFolders().isEmpty());
}

TEST_F(PdfHostileTest, PicturesOutsideTheAppsFoldersAreNotRead)
{
    const QString inside = QDir(appFolder()).filePath(QStringLiteral("inside.png"));
    const QString linked = QDir(tmpFolder()).filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("outside.png")), linked));
    EXPECT_TRUE(PdfImages::isInAppFolders(inside));
    EXPECT_FALSE(PdfImages::isInAppFolders(outside.filePath(QStringLiteral("outside.png"))));
    EXPECT_FALSE(PdfImages::isInAppFolders(linked)) << "a link out of the app's folders";
    EXPECT_FALSE(PdfImages::isInAppFolders(QDir(appFolder()).filePath(QStringLiteral("../app/../../outside.png"))));
    EXPECT_FALSE(PdfImages::isInAppFolders(QStringLiteral("inside.png")));
    EXPECT_FALSE(PdfImages::isInAppFolders(appFolder()));
}

// Even handed HTML that names outside addresses, the renderer reads only its own folder.
TEST_F(PdfHostileTest, TheRendererReachesNothingOutsideItsFolder)
{
    PdfWorkFolder work(QStringLiteral("render"));
    ASSERT_TRUE(writeBytes(work.filePath(QStringLiteral("own.png")), pictureBytes("PNG", Qt::red)));
    const QString outsidePicture = outside.filePath(QStringLiteral("outside.png"));
    const QByteArray html = QStringLiteral(R"html(<!DOCTYPE html><html><head>
<link rel="stylesheet" href="%1"><style>@import url("%2"); body { background: url("%3") }</style></head><body>
<p>Fetched nothing</p><img src="own.png"><img src="%4"><img src="%5"><img src="../outside.png"></body></html>)html")
                                .arg(at("/raw/style.css"), at("/raw/import.css"), at("/raw/background.png"),
                                    at("/raw/img.png"), QUrl::fromLocalFile(outsidePicture).toString())
                                .toUtf8();
    const PdfRenderResult result = testsupport::await(PdfRenderer::instance().render(
        html, work.path(), PdfFonts::instance().settings().cacheFolder, WCancelToken::create()));
    EXPECT_EQ(result.pages, 1);
    EXPECT_TRUE(server.requests().isEmpty());
    const PdfReadBack back = PdfReadBack::read(result.pdf, folder(), QStringLiteral("refused"));
    EXPECT_TRUE(back.text().contains(QStringLiteral("Fetched nothing")));
    EXPECT_EQ(back.images, 1);
}
