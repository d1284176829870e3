/*
 * Tests how image views choose their source, load it, cache it and fall back when it fails. A
 * local server counts the requests for each path, which shows whether a picture came from the
 * network or from a cache. Comparing the cache keys of decoded pictures shows in the same way
 * whether two views share pixels. Remote views start in the loading state and need the event loop
 * to settle, while local files and cached pictures are ready as soon as the view is constructed.
 */
#include "controls_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "stand_in_server.h"
#include "support/wait.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_image_views.h"
#include "ui_kit/widgets/w_text.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Encodes a plain picture in memory. The width can be changed to get different content of the same
// kind, as the rewrite test does with 9 in place of 8.
QByteArray imagePng(QColor color, int width = 8)
{
    QImage image(width, 6, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test starts with an empty image cache and a running server that holds a single picture,
// red.png, so request counts begin at zero and other names on the server are missing.
class ImageTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Test mode redirects Qt's standard locations. It has to come before the cache is cleared,
        // so that the clearing does not work on the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        wClearImageCache();
        ASSERT_TRUE(server.start());
        server.putObject("red.png", imagePng(Qt::red), "image/png");
    }
    void TearDown() override
    {
        wClearImageCache();
        ControlsTest::TearDown();
    }

    // An object stored under `key` is served at /files/<key>, which is also the path that
    // server.count() expects.
    QString url(const QString& key) const { return server.baseUrl() + "/files/" + key; }
    // Also true for a failed image, so a wait on it ends either way and the state has to be
    // checked afterwards.
    static bool settled(const WImage& image) { return image.state() != WImage::State::loading; }

    testserver::StandInServer server;
};

} // namespace

TEST_F(ImageTest, SourceTextAloneDecidesTheKind)
{
    struct Case {
        QString source;
        bool cached;
        WImageKind kind;
    };
    // The rules apply in order. A text ending in "svg" is an SVG, even without a dot; then a web
    // address is a network image, and only there does `cached` matter; then a path under images/
    // is an asset; what remains is a file. So "images/cover.png" is an asset but "picture.png" is
    // a file.
    const Case cases[] = {
        { "svgs/common/upload.svg", true, WImageKind::svg },
        { "https://example.com/logo.svg", true, WImageKind::svg }, // the ending wins over the scheme
        { "https://example.com/logosvg", false, WImageKind::svg },
        { "sv", true, WImageKind::file }, // too short to end in "svg"
        { "vg", true, WImageKind::file },
        { "https://example.com/a.png", true, WImageKind::cachedNetwork },
        { "https://example.com/a.png", false, WImageKind::network },
        { "images/cover.png", true, WImageKind::asset },
        { "images/cover.png", false, WImageKind::asset },
        { "/home/user/picture.png", true, WImageKind::file },
        { "", true, WImageKind::file },
        { "picture.png", true, WImageKind::file },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WImage::kindOf(c.source, c.cached), c.kind) << c.source.toStdString() << " cached " << c.cached;
}

TEST_F(ImageTest, SvgAssetsDrawAtOnceAndMissingFilesShowTheGreyBox)
{
    WImage svg({ .source = "svgs/common/upload.svg", .size = 24, .color = WColor(0xFF000000) });
    // The state is read straight after construction, with no events run in between: an SVG asset
    // must not pass through a loading phase.
    EXPECT_EQ(svg.state(), WImage::State::loaded);
    EXPECT_EQ(svg.size(), QSize(24, 24));
    auto* picture = qobject_cast<WSvgPicture*>(svg.content());
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isValid());

    // No fallback address is given, so the failure ends here without a second view, and the box
    // keeps the size that was asked for.
    WImage missing({ .source = "/no/such/file.png", .width = 30, .height = 20 });
    EXPECT_EQ(missing.state(), WImage::State::failed);
    EXPECT_EQ(missing.fallbackImage(), nullptr);
    EXPECT_EQ(missing.size(), QSize(30, 20));
    EXPECT_EQ(WImage::placeholderColor(), WColor(0xFFEEEEEE));
    const auto dark = darkMode();
    EXPECT_EQ(WImage::placeholderColor(), WColor(0xFF2C2C2E));
}

TEST_F(ImageTest, RemoteImagesLoadThroughTheCacheOnlyWhenCached)
{
    {
        // The view is destroyed at the end of this block, so the next one can find the picture
        // only in the cache.
        WImage first({ .source = url("red.png"), .size = 40 });
        EXPECT_EQ(first.state(), WImage::State::loading);
        EXPECT_NE(first.content(), nullptr); // the placeholder
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled(first); }));
        EXPECT_EQ(first.state(), WImage::State::loaded);
    }
    EXPECT_EQ(server.count("/files/red.png"), 1);
    WImage again({ .source = url("red.png"), .size = 40 });
    EXPECT_EQ(again.state(), WImage::State::loaded); // from the disk cache, no request
    EXPECT_EQ(server.count("/files/red.png"), 1);

    // With caching off the view asks the server again although a cached copy exists, which raises
    // the count from 1 to 2.
    WImage direct({ .source = url("red.png"), .cached = false, .size = 40 });
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(direct); }));
    EXPECT_EQ(direct.state(), WImage::State::loaded);
    EXPECT_EQ(server.count("/files/red.png"), 2);

    // A cache key names the picture whatever its address.
    WImage keyed({ .source = url("red.png?v=2"), .cacheKey = url("red.png"), .size = 40 });
    EXPECT_EQ(keyed.state(), WImage::State::loaded);
}

// A picture is decoded once and shared: views built again (a card scrolled back into view) show
// the same pixels, not a fresh decode. QImage::cacheKey() tells shared pixels from a new decode.
TEST_F(ImageTest, PicturesAreDecodedOnceAndSharedByLaterViews)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("cover.png");
    // ASSERT macros return from the enclosing function, which has to return void, so a failure in
    // here ends only the lambda. The file is closed on leaving, which writes out its content
    // before a view reads it.
    const auto writeFile = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    writeFile(imagePng(Qt::red));
    qint64 fileKey = 0;
    {
        WImage first({ .source = path, .size = 40 });
        ASSERT_EQ(first.state(), WImage::State::loaded);
        fileKey = first.picture().cacheKey();
    }
    WImage again({ .source = path, .size = 40 });
    EXPECT_EQ(again.picture().cacheKey(), fileKey);
    // The shared picture does not depend on the size of the view: scaling happens later and needs
    // no decode of its own.
    WImage otherSize({ .source = path, .width = 80, .height = 60 });
    EXPECT_EQ(otherSize.picture().cacheKey(), fileKey);

    // The file written anew at the same path is read anew. Both files are 100 bytes, and the
    // clock the file system stamps them with ticks every few milliseconds: the rewrite is dated a
    // second on, as a later write would be, or a quick run gives it the first file's stamp.
    writeFile(imagePng(Qt::blue, 9));
    {
        QFile file(path);
        // Opened for reading and writing because WriteOnly alone would empty the file, and
        // setFileTime needs an open file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(1), QFileDevice::FileModificationTime));
    }
    WImage rewritten({ .source = path, .size = 40 });
    EXPECT_NE(rewritten.picture().cacheKey(), fileKey);
    // A new key alone would also result from decoding the old bytes again, so the colour proves
    // that the new content was read.
    EXPECT_EQ(rewritten.picture().pixelColor(0, 0), QColor(Qt::blue));

    // A remote picture: loaded once, then shared without reading the disk cache again; cleared
    // with the cache.
    qint64 remoteKey = 0;
    {
        WImage loaded({ .source = url("red.png"), .size = 40 });
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled(loaded); }));
        remoteKey = loaded.picture().cacheKey();
    }
    WImage fromMemory({ .source = url("red.png"), .size = 40 });
    EXPECT_EQ(fromMemory.state(), WImage::State::loaded);
    EXPECT_EQ(fromMemory.picture().cacheKey(), remoteKey);
    EXPECT_EQ(server.count("/files/red.png"), 1);

    // Drops the pictures in memory as well as those on disk. If either were left, the next view
    // would be loaded at once and the server would not see a second request.
    wClearImageCache();
    WImage afterClear({ .source = url("red.png"), .size = 40 });
    EXPECT_EQ(afterClear.state(), WImage::State::loading);
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(afterClear); }));
    EXPECT_EQ(server.count("/files/red.png"), 2);
}

TEST_F(ImageTest, FailingFallbackEndsInTheGreyBoxAfterTwoRequests)
{
    int placeholders = 0;
    // The builder is used by this view and again by the fallback view it creates, which is why the
    // counter ends at 2.
    WImage image({ .source = url("missing-1.png"),
        .placeholder =
            [&placeholders] {
                ++placeholders;
                return new QWidget;
            },
        .fallbackUrl = url("missing-2.png"),
        .size = 40 });
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(image); }));
    EXPECT_EQ(image.state(), WImage::State::failed);
    WImage* fallback = image.fallbackImage();
    ASSERT_NE(fallback, nullptr);
    // The fallback view gets no fallback address of its own. That ends the chain after one step,
    // so two missing pictures cost exactly two requests.
    EXPECT_FALSE(fallback->params().fallbackUrl);
    EXPECT_FALSE(fallback->params().color);
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(*fallback); }));
    EXPECT_EQ(fallback->state(), WImage::State::failed);
    EXPECT_EQ(fallback->fallbackImage(), nullptr);
    EXPECT_EQ(server.count("/files/missing-1.png") + server.count("/files/missing-2.png"), 2);
    EXPECT_EQ(placeholders, 2);

    WImage rescued({ .source = url("missing-3.png"), .fallbackUrl = url("red.png"), .size = 40 });
    // The fallback view exists only once the first request has failed, so the pointer is tested
    // before its state is read.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return rescued.fallbackImage() && rescued.fallbackImage()->state() == WImage::State::loaded; }));
}

TEST_F(ImageTest, ImageLikeImageAvatarAndAppIcon)
{
    WImageLikeImage emoji("🙂");
    EXPECT_FALSE(emoji.showsImage());
    EXPECT_DOUBLE_EQ(emoji.resolvedSize(), 24_w);
    auto* glyph = emoji.findChild<WText*>();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->text(), "🙂");
    EXPECT_EQ(glyph->options().style->fontSize, 24_w);
    // The third argument wins over the second: 30 and 12 give 12, while 30 alone gives 30. With
    // neither, the size is 24_w, as checked above.
    EXPECT_DOUBLE_EQ(WImageLikeImage("🙂", 30, 12).resolvedSize(), 12);
    EXPECT_DOUBLE_EQ(WImageLikeImage("🙂", 30).resolvedSize(), 30);

    // The same class shows a picture when the text is an image path. It does so through an
    // uncached WImage of the same default size.
    WImageLikeImage asset("images/cover.png");
    EXPECT_TRUE(asset.showsImage());
    auto* picture = asset.findChild<WImage*>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->kind(), WImageKind::asset);
    EXPECT_FALSE(picture->params().cached);
    EXPECT_EQ(picture->resolvedWidth(), 24_w);

    WAvatar avatar("🙂", 8, WColor(0xFF112233));
    EXPECT_EQ(avatar.width(), int(std::lround(40_w)));
    EXPECT_FALSE(avatar.look().tappable);

    // An unknown name leaves the icon without children but keeps its default square of 18_w, so
    // the things around it stay in place.
    AppIcon unknown("wave");
    EXPECT_FALSE(unknown.showsIcon());
    EXPECT_TRUE(unknown.children().isEmpty());
    EXPECT_EQ(unknown.size(), QSize(int(std::lround(18_w)), int(std::lround(18_w))));
    for (const char* name : { "pin", "unpin", "delete", "trash" }) {
        AppIcon icon(name, 20);
        EXPECT_TRUE(icon.showsIcon()) << name;
        // Checks both steps for each known name: AppIcon maps it to a symbol, and the icon set has
        // a glyph for that symbol.
        EXPECT_TRUE(WIcon::exists(AppIcon::symbolOf(name))) << name;
    }
}

TEST_F(ImageTest, EverySymbolTheMenusNameHasAGlyph)
{
    // Symbols are named by plain strings, so a misspelt one would compile. A symbol newly used in
    // a menu has to be added to this list to be covered.
    for (const char* symbol : { "trash", "star", "star.slash", "pencil", "square.and.arrow.up", "square.on.square",
             "folder", "checkmark.circle", "plus", "arrow.clockwise", "mic", "ellipsis.circle", "checkmark", "globe" })
        EXPECT_TRUE(WIcon::exists(symbol)) << symbol;
    // Shows that exists() can also say no; without this the checks above would pass even if it
    // accepted every name.
    EXPECT_FALSE(WIcon::exists("no.such.symbol"));
}
