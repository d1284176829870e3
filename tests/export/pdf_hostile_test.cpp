// What a note can make a PDF export fetch or read, against the stand-in server: only its own
// pictures are downloaded, only the app's own files are read, and the renderer itself reaches
// nothing outside its folder.
#include "pdf_fixture.h"

#include "export/pdf/pdf_images.h"
#include "kit/app_config.h"
#include "stand_in_server.h"
#include "support/exception_of.h"
#include "support/hostile_http.h"
#include "support/manual_clock.h"
#include "support/task_outcome.h"

#include <QBuffer>
#include <QImage>

using namespace pdftest;

namespace {

QByteArray pictureBytes(const char* format, QColor color, QSize size = QSize(40, 30))
{
    // A format without alpha, so the PDF needs no soft mask for the picture. pdfimages would list
    // a mask on a row of its own and the picture counts in these tests would be off.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A short write counts as a failure too. The file is closed on return, so another process can read
// it at once; the parent folder has to exist already.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class PdfHostileTest : public PdfTest {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the app folder that "inside.png" is written to.
        PdfTest::SetUp();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(outside.isValid());
        server.putObject(QStringLiteral("note/first.png"), pictureBytes("PNG", Qt::red), "image/png");
        server.putObject(QStringLiteral("note/second.jpg"), pictureBytes("JPEG", Qt::blue), "image/jpeg");
        // Labelled as a picture but holding HTML, so it is requested like the others and has to be
        // dropped after its bytes are looked at.
        server.putObject(QStringLiteral("note/not-a-picture.png"), "<html>not a picture</html>", "image/png");
        ASSERT_TRUE(
            writeBytes(QDir(appFolder()).filePath(QStringLiteral("inside.png")), pictureBytes("PNG", Qt::green)));
        ASSERT_TRUE(writeBytes(outside.filePath(QStringLiteral("outside.png")), pictureBytes("PNG", Qt::yellow)));
        // Leaves the log empty, so every request a test finds in it was caused by that test.
        server.clearLog();
        // The stand-in is the product server the app is configured with.
        configureServer(server.baseUrl());
    }

    void TearDown() override
    {
        // The identity is shared by the whole process and would otherwise still name this test's
        // server in the next one.
        AppConfig::setIdentity({});
        PdfTest::TearDown();
    }

    // Replaces the whole identity, so only the last address given counts as configured. Tests with
    // a server of their own call it again, and `server` then loses that standing.
    static void configureServer(const QString& base)
    {
        AppConfig::Identity identity;
        identity.apiBase = base;
        AppConfig::setIdentity(identity);
    }

    // The work folder object ends with this call, so callers compare which sources came back and
    // don't open the files. A source that was refused or failed has no entry in the result.
    QHash<QString, PdfImage> fetched(const QStringList& sources)
    {
        PdfWorkFolder work(QStringLiteral("render"));
        return testsupport::await(PdfImages::fetch(sources, work.path(), WCancelToken::create()));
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
    // Compares the whole list, so one request for a /raw/ address, a repeated download or another
    // order fails it. The broken picture is in the list because its content is known only after
    // the download.
    EXPECT_EQ(asked,
        QStringList(
            { "GET /files/note/first.png", "GET /files/note/second.jpg", "GET /files/note/not-a-picture.png" }));
    // The two downloaded pictures and the one from the app's documents; nothing else.
    EXPECT_EQ(back.images, 3);
    // The note's HTML is text, and no link leads anywhere but to the site.
    EXPECT_TRUE(back.text().contains(QStringLiteral("<iframe")));
    // The note's javascript: and file: links would appear here as other targets if they had been
    // kept.
    for (const auto& link : back.links)
        EXPECT_EQ(link.second, kWebsite);
    // The export's own work folder has to be gone once the PDF is returned.
    EXPECT_TRUE(leftFolders().isEmpty());
}

TEST_F(PdfHostileTest, PicturesOutsideTheAppsFoldersAreNotRead)
{
    const QString inside = QDir(appFolder()).filePath(QStringLiteral("inside.png"));
    const QString linked = QDir(tmpFolder()).filePath(QStringLiteral("link.png"));
    // Asserted because the link has to exist: otherwise the check on it below would be about a
    // path with nothing behind it.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("outside.png")), linked));
    EXPECT_TRUE(PdfImages::isInAppFolders(inside));
    EXPECT_FALSE(PdfImages::isInAppFolders(outside.filePath(QStringLiteral("outside.png"))));
    // By its path the link lies in the app's temporary folder; only following it shows that the
    // picture is elsewhere.
    EXPECT_FALSE(PdfImages::isInAppFolders(linked)) << "a link out of the app's folders";
    // Begins with the app folder's path, but the steps up lead out: app, back to the test's
    // folder, app again, back, then one level above the test's folder. Comparing the start of the
    // raw text would accept it.
    EXPECT_FALSE(PdfImages::isInAppFolders(QDir(appFolder()).filePath(QStringLiteral("../app/../../outside.png"))));
    // A relative name is refused even though a file of that name lies in the app folder.
    EXPECT_FALSE(PdfImages::isInAppFolders(QStringLiteral("inside.png")));
    // The folder itself is not a file inside it.
    EXPECT_FALSE(PdfImages::isInAppFolders(appFolder()));
}

// Even handed HTML that names outside addresses, the renderer reads only its own folder.
TEST_F(PdfHostileTest, TheRendererReachesNothingOutsideItsFolder)
{
    PdfWorkFolder work(QStringLiteral("render"));
    ASSERT_TRUE(writeBytes(work.filePath(QStringLiteral("own.png")), pictureBytes("PNG", Qt::red)));
    const QString outsidePicture = outside.filePath(QStringLiteral("outside.png"));
    // Goes straight to the renderer and skips the note conversion, so nothing has been filtered
    // out beforehand and only the renderer's own limits are tested. The last picture climbs out of
    // the work folder by a relative path.
    const QByteArray html = QStringLiteral(R"html(<!DOCTYPE html><html><head>
<link rel="stylesheet" href="%1"><style>@import url("%2"); body { background: url("%3") }</style></head><body>
<p>Fetched nothing</p><img src="own.png"><img src="%4"><img src="%5"><img src="../outside.png"></body></html>)html")
                                .arg(at("/raw/style.css"), at("/raw/import.css"), at("/raw/background.png"),
                                    at("/raw/img.png"), QUrl::fromLocalFile(outsidePicture).toString())
                                .toUtf8();
    const PdfRenderResult result = testsupport::await(PdfRenderer::instance().render(
        html, work.path(), PdfFonts::instance().settings().cacheFolder, WCancelToken::create()));
    // Refused resources must not fail the render: the page still comes out, with its text.
    EXPECT_EQ(result.pages, 1);
    EXPECT_TRUE(server.requests().isEmpty());
    const PdfReadBack back = PdfReadBack::read(result.pdf, folder(), QStringLiteral("refused"));
    EXPECT_TRUE(back.text().contains(QStringLiteral("Fetched nothing")));
    // The one picture is own.png. A count of 0 would mean the renderer can't read its own folder,
    // and more than 1 that it read something outside.
    EXPECT_EQ(back.images, 1);
}

TEST_F(PdfHostileTest, PicturesPassTheAddressGuardWithOnlyTheConfiguredServersAllowed)
{
    testsupport::HostileHttp stranger;
    // Answers every request with a real PNG, so an address that got through would show up as a
    // fetched picture and not merely as a failed one.
    stranger.respond = [](const testsupport::HostileHttp::Request&) {
        return testsupport::HostileHttp::response(
            200, "OK", pictureBytes("PNG", Qt::red), { { "Content-Type", "image/png" } });
    };
    const QString port = QString::number(stranger.port());
    const QString own = at("/files/note/first.png");
    // The same local listener is named in several ways, by host name and by an IPv4-mapped IPv6
    // address among them, followed by a private and a link-local address. The allowed picture
    // comes last, which shows that refusals before it don't stop the rest.
    const QHash<QString, PdfImage> images
        = fetched({ stranger.url("/pic.png"), QStringLiteral("http://localhost:%1/pic.png").arg(port),
            QStringLiteral("http://[::ffff:127.0.0.1]:%1/").arg(port), QStringLiteral("http://10.0.0.1/pic.png"),
            QStringLiteral("http://169.254.169.254/latest/meta-data"), own });
    EXPECT_EQ(images.keys(), QStringList({ own }));
    // Counts connections, not requests, so the refusal has to come before a socket is opened.
    EXPECT_EQ(stranger.connections, 0);
}

TEST_F(PdfHostileTest, APictureRedirectedOffTheConfiguredServerIsCheckedAgain)
{
    testsupport::HostileHttp elsewhere;
    elsewhere.respond = [](const testsupport::HostileHttp::Request&) {
        return testsupport::HostileHttp::response(200, "OK", pictureBytes("PNG", Qt::red));
    };
    // Declared after `elsewhere` because its handler asks that server for its address while
    // running.
    testsupport::HostileHttp configured;
    configured.respond = [&](const testsupport::HostileHttp::Request& request) {
        if (request.path == "/private")
            return testsupport::HostileHttp::response(302, "Found", "", { { "Location", "http://10.0.0.1/pic.png" } });
        // The same machine on another port: permission for the configured server must not stretch
        // to it, although this target would deliver a valid picture.
        if (request.path == "/other-port")
            return testsupport::HostileHttp::response(
                302, "Found", "", { { "Location", elsewhere.url("/pic.png").toUtf8() } });
        // A relative target stays on the configured server, where the last branch answers
        // "/pic.png" with a picture. This shows that redirects as such are still followed.
        if (request.path == "/same")
            return testsupport::HostileHttp::response(302, "Found", "", { { "Location", "/pic.png" } });
        return testsupport::HostileHttp::response(200, "OK", pictureBytes("PNG", Qt::blue));
    };
    configureServer(configured.url(QString()));
    const QHash<QString, PdfImage> images
        = fetched({ configured.url("/private"), configured.url("/other-port"), configured.url("/same") });
    // The key is the source as the note wrote it, "/same", not the address the redirect led to.
    EXPECT_EQ(images.keys(), QStringList({ configured.url("/same") }));
    EXPECT_EQ(elsewhere.connections, 0);
}

TEST_F(PdfHostileTest, APictureLargerThanTheCapIsLeftOutWithoutReadingItAll)
{
    testsupport::HostileHttp endless;
    endless.endless = true;
    configureServer(endless.url(QString()));
    EXPECT_TRUE(fetched({ endless.url("/huge.png") }).isEmpty());
    // Waits until the server sees the connection closed, as the byte count below is final only
    // then. It also shows that the client hung up, since this server never ends its answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return endless.closedByPeer; }));
    // What the kernel buffers on both ends comes on top of the cap.
    EXPECT_LT(endless.mostOnOneConnection, PdfImages::kMaxBytes + 16 * 1024 * 1024);
}

TEST_F(PdfHostileTest, ADrippingPictureIsLeftOutAtItsDeadline)
{
    // Time moves only through advance(), so the deadline is reached without waiting for it.
    testsupport::ManualClock clock;
    testsupport::HostileHttp slow;
    slow.drip = true;
    slow.respond = [](const testsupport::HostileHttp::Request&) {
        // Promises 100000 bytes but sends only the first four of a PNG, so the download looks
        // valid and stays incomplete.
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n\x89PNG");
    };
    configureServer(slow.url(QString()));
    PdfWorkFolder work(QStringLiteral("render"));
    // Watched rather than awaited, since the test has to send bytes and move the clock while the
    // download runs. The work folder is declared before it so that it outlives the download.
    auto outcome = testsupport::watch(PdfImages::fetch({ slow.url("/slow.png") }, work.path(), WCancelToken::create()));
    // The clock may move only once the request has arrived, so that the steps below fall within a
    // running download.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !slow.requests.isEmpty(); }));
    const qint64 step = PdfImages::kDeadlineMs / 10;
    // Nine steps make nine tenths of the deadline, each with a fresh byte. The download has to be
    // alive after every one; the tenth step then reaches the deadline. A limit that started anew
    // with each byte would never end it.
    for (int tick = 0; tick < 9; ++tick) {
        ASSERT_TRUE(slow.send("x"));
        clock.advance(std::chrono::milliseconds(step));
        EXPECT_FALSE(outcome->done) << tick;
    }
    clock.advance(std::chrono::milliseconds(step));
    // The server goes on sending: only the deadline ends the download.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (slow.send("x"), outcome->done); }));
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_TRUE(outcome->value->isEmpty());
    // The bytes received so far must not stay behind as a partial picture.
    EXPECT_TRUE(QDir(work.path()).isEmpty());
}

// The renderer's memory is bounded: a document that needs more than the limit ends the export
// with its own message, and no part of a PDF is left behind.
TEST_F(PdfHostileTest, ARendererPastItsMemoryLimitEndsAsAFailedExport)
{
    // The deployment's setting, else the default.
    const struct {
        // Of these values only the numbers 512 and 0 are taken as they stand. An absent key, the
        // string "512" and -1 all give the default, so a badly written setting does not lift the
        // limit.
        const char* json;
        qint64 megabytes;
    } settingCases[] = { { "{}", PdfRenderer::kDefaultMemoryLimitMb }, { R"({"pdf_memory_limit_mb": 512})", 512 },
        { R"({"pdf_memory_limit_mb": 0})", 0 },
        { R"({"pdf_memory_limit_mb": "512"})", PdfRenderer::kDefaultMemoryLimitMb },
        { R"({"pdf_memory_limit_mb": -1})", PdfRenderer::kDefaultMemoryLimitMb } };
    const QString deployment = QDir(folder()).filePath(QStringLiteral("deployment.json"));
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore below needs that difference to choose between unsetting and setting.
    const QByteArray savedDeployment = qgetenv("OSTREL_DEPLOYMENT");
    qputenv("OSTREL_DEPLOYMENT", deployment.toUtf8());
    for (const auto& c : settingCases) {
        ASSERT_TRUE(writeBytes(deployment, c.json));
        // The setting is in MiB and the limit in bytes: 512 gives 536870912. The same file is
        // rewritten for each case, so the settings have to be read from it anew each time.
        EXPECT_EQ(PdfRenderer::defaultSettings().memoryLimitBytes, c.megabytes * 1024 * 1024) << c.json;
    }
    if (savedDeployment.isNull())
        qunsetenv("OSTREL_DEPLOYMENT");
    else
        qputenv("OSTREL_DEPLOYMENT", savedDeployment);

    PdfRenderer::Settings settings = PdfRenderer::instance().settings();
    // Twice the 96 MiB document below, so the limit is passed by what the renderer needs on top of
    // the raw text.
    settings.memoryLimitBytes = 192 * 1024 * 1024;
    // Turned off because the test later expects runningProcessIds() to be empty.
    settings.keepSpare = false;
    PdfRenderer::instance().setSettings(settings);
    PdfWorkFolder work(QStringLiteral("render"));
    // Reading the document alone takes more than the renderer may have.
    const QByteArray html = "<!DOCTYPE html><html><body><p>" + QByteArray(96 * 1024 * 1024, 'a') + "</p></body></html>";
    const WException failure = testsupport::exceptionOf(PdfRenderer::instance().render(
        html, work.path(), PdfFonts::instance().settings().cacheFolder, WCancelToken::create()));
    EXPECT_EQ(failure.type, "error");
    // The exact English text can be compared because SetUp fixed the interface language.
    EXPECT_EQ(failure.message, "This note is too large to export as a PDF.");
    EXPECT_TRUE(QDir(work.path()).isEmpty());
    // The failed renderer has to be gone by the time the exception reaches the caller.
    EXPECT_TRUE(PdfRenderer::instance().runningProcessIds().isEmpty());

    // A renderer that ran out of memory halfway through writing leaves no part of its PDF.
    const QString halfway = QDir(folder()).filePath(QStringLiteral("halfway.py"));
    // Stands in for the renderer's driver: it reads one line of JSON from standard input, writes
    // half a PDF to the path under "out" and exits with status 3. That status alone has to lead to
    // the message about size, as this script never uses much memory.
    ASSERT_TRUE(writeBytes(halfway,
        "import json, sys\n"
        "job = json.loads(sys.stdin.buffer.readline())\n"
        "open(job['out'], 'wb').write(b'%PDF-1.7 half a document')\n"
        "sys.exit(3)\n"));
    // Only the driver changes; the limit and keepSpare stay as set above. TearDown brings the
    // default settings back.
    settings.driver = halfway;
    PdfRenderer::instance().setSettings(settings);
    const WException partial = testsupport::exceptionOf(PdfRenderer::instance().render(
        "<p>x</p>", work.path(), PdfFonts::instance().settings().cacheFolder, WCancelToken::create()));
    EXPECT_EQ(partial.message, "This note is too large to export as a PDF.");
    // Here a file was certainly written, so an empty folder means the failed render removed it.
    EXPECT_TRUE(QDir(work.path()).isEmpty());
}
