// The product handle stamped into a picture's pixels: its size and margin from the shorter side,
// where it lands, and PNG out whatever came in.
#include "export/image/w_water_mask_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/w_exception.h"
#include "kit/w_keys.h"
#include "support/font_thread_watch.h"
#include "support/snapshot.h"
#include "support/wait.h"
#include "support/web_host_in_force.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QWidget>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The box around every pixel brighter than the dark picture underneath.
QRect brightBox(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int left = image.width();
    int top = image.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(line[x]) <= 160)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class WaterMaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::instance().init(false);
        WKeys::instance().navigatorKey.mount(&navigator);
    }
    void TearDown() override
    {
        WKeys::instance().navigatorKey.unmount(&navigator);
        AppTheme::resetForTest();
    }

    QWidget navigator;
    testsupport::WebHostInForce webHost { QStringLiteral("https://www.ostrel.test") };
};

} // namespace

TEST_F(WaterMaskTest, SizeAndMarginFollowTheShorterSideWithTheirFloors)
{
    struct Case {
        QSize size;
        double fontSize;
        double margin;
    };
    const Case cases[] = {
        { { 1000, 600 }, 34, 24 }, // 0.04 x 600 = 24 and 0.03 x 600 = 18 are below the floors
        { { 4000, 3000 }, 120, 90 },
        { { 600, 1000 }, 34, 24 }, // only the shorter side counts
        { { 900, 900 }, 36, 27 },
    };
    for (const Case& c : cases) {
        const WWaterMaskUtils::Stamp stamp = WWaterMaskUtils::stampFor(c.size);
        EXPECT_DOUBLE_EQ(stamp.fontSize, c.fontSize) << c.size.width() << "x" << c.size.height();
        EXPECT_DOUBLE_EQ(stamp.margin, c.margin) << c.size.width() << "x" << c.size.height();
    }
    EXPECT_EQ(WWaterMaskUtils::stampRect({ 1000, 600 }, { 200, 40 }), QRectF(776, 536, 200, 40));
    EXPECT_EQ(WWaterMaskUtils::handle(), QStringLiteral("@ostrel.test"));
}

TEST_F(WaterMaskTest, AJpegComesBackAsAPngOfItsSizeWithTheHandleAtTheBottomRight)
{
    // The text is laid out and drawn on the GUI thread only: fonts live in its cache.
    const testsupport::FontThreadWatch fonts;
    for (const QSize size : { QSize(1000, 600), QSize(600, 1000), QSize(4000, 3000) }) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(20, 30, 60));
        const QByteArray png = testsupport::await(WWaterMaskUtils::addWatermark(encoded(picture, "JPEG")));
        QBuffer buffer;
        buffer.setData(png);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        const QImage stamped = reader.read();
        ASSERT_EQ(stamped.size(), size);
        if (size == QSize(1000, 600))
            stamped.save(QDir(testsupport::snapshotDir()).filePath(QStringLiteral("watermark_stamp.png")));

        // White text, its ink inside the margin at the right and bottom, starting past the middle.
        const WWaterMaskUtils::Stamp stamp = WWaterMaskUtils::stampFor(size);
        const QRect ink = brightBox(stamped);
        ASSERT_FALSE(ink.isEmpty()) << size.width();
        EXPECT_LE(ink.right(), size.width() - stamp.margin) << size.width();
        EXPECT_GE(ink.right(), size.width() - stamp.margin - stamp.fontSize * 0.3) << size.width();
        EXPECT_LE(ink.bottom(), size.height() - stamp.margin) << size.width();
        EXPECT_GE(ink.bottom(), size.height() - stamp.margin - stamp.fontSize * 0.6) << size.width();
        EXPECT_GT(ink.left(), size.width() / 2) << size.width();
        EXPECT_NEAR(ink.height(), stamp.fontSize, stamp.fontSize * 0.5) << size.width();
    }
    EXPECT_EQ(fonts.offGuiThreads(), QStringList());
}

TEST_F(WaterMaskTest, BytesThatAreNoPictureFail)
{
    try {
        testsupport::await(WWaterMaskUtils::addWatermark(QByteArray("not a picture at all")));
        FAIL() << "stamped bytes that are no picture";
    } catch (const WException& error) {
        EXPECT_EQ(error.type, QStringLiteral("error"));
    }
    // Without the app's navigator there is no text theme to stamp with.
    WKeys::instance().navigatorKey.unmount(&navigator);
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::black);
    EXPECT_THROW(testsupport::await(WWaterMaskUtils::addWatermark(encoded(picture, "PNG"))), WException);
}
