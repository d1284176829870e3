// The watermark strip under a slide: a black strip with the white logo at its right end, in
// scaled units that grow by half in the tablet layout.
#include "controls_fixture.h"

#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/image_watermark.h"

#include <QDir>

namespace {

// Pixels of `image` within `area` brighter than the strip.
int lightPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    return count;
}

class ImageWatermarkTest : public ControlsTest { };

} // namespace

TEST_F(ImageWatermarkTest, TheLogoSitsAtTheRightEndInsideItsPaddingScaledByTheLayout)
{
    struct Case {
        bool tablet;
        QSizeF screen;
        double logoHeight;
        double horizontal;
        double vertical;
        int height;
    };
    const Case cases[] = {
        { false, { 1280, 800 }, 5, 6, 3, 11 }, { true, { 1280, 800 }, 7.5, 9, 4.5, 17 }, // k = 1.5
        { true, { 2560, 1600 }, 15, 18, 9, 33 }, // scaled units double with the window
    };
    for (const Case& c : cases) {
        WScreenUtil::instance().setTabletLayout(c.tablet);
        WScreenUtil::instance().setScreenSize(c.screen);
        ImageWatermark strip;
        strip.resize(400, strip.sizeHint().height());
        showOffscreen(&strip);
        const ImageWatermark::Look& look = strip.look();
        EXPECT_DOUBLE_EQ(look.k, c.tablet ? 1.5 : 1);
        EXPECT_DOUBLE_EQ(look.logoHeight, c.logoHeight);
        EXPECT_DOUBLE_EQ(look.horizontalPadding, c.horizontal);
        EXPECT_DOUBLE_EQ(look.verticalPadding, c.vertical);
        EXPECT_EQ(strip.height(), c.height);
        EXPECT_EQ(look.background, WColor(0xFF000000));
        EXPECT_EQ(look.logoColor, WColor(0xFFFFFFFF));
        // The logo keeps its drawing's proportions (146 x 40) and ends the padding from the right.
        const QRectF logo = strip.logoRect();
        EXPECT_DOUBLE_EQ(logo.height(), c.logoHeight);
        EXPECT_NEAR(logo.width(), c.logoHeight * 146.0 / 40.0, 1e-9);
        EXPECT_DOUBLE_EQ(logo.right(), 400 - c.horizontal);
        EXPECT_DOUBLE_EQ(logo.top(), c.vertical);
        // The logo's view is that box on whole pixels.
        const QRect drawn = strip.logo()->geometry();
        EXPECT_LE(std::abs(drawn.left() - logo.left()), 1);
        EXPECT_LE(std::abs(drawn.top() - logo.top()), 1);
        EXPECT_LE(std::abs(drawn.width() - logo.width()), 1);
        EXPECT_LE(std::abs(drawn.height() - logo.height()), 1);
        EXPECT_TRUE(strip.logo()->isValid());
        EXPECT_EQ(strip.logo()->params().path, wAssetPath(QString::fromLatin1(ImageWatermark::kLogo)));
    }
}

TEST_F(ImageWatermarkTest, SnapshotsLightAndDarkShowTheWhiteLogoOnBlack)
{
    // As on the desktop: the tablet layout, at twice the design size so the strip can be read.
    WScreenUtil::instance().setTabletLayout(true);
    WScreenUtil::instance().setScreenSize({ 2560, 1600 });
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        ImageWatermark strip;
        const QImage image = testsupport::writeSnapshot(
            &strip, QStringLiteral("image_watermark.") + (dark ? "dark" : "light"), QSize(480, strip.height()));
        ASSERT_FALSE(image.isNull());
        const double scale = double(image.width()) / 480;
        const QRect logo = QRectF(strip.logoRect().topLeft() * scale, strip.logoRect().size() * scale).toAlignedRect();
        // Black everywhere but the logo, which is white.
        EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::black));
        EXPECT_EQ(lightPixels(image, QRect(0, 0, logo.left() - 1, image.height())), 0);
        EXPECT_GT(lightPixels(image, logo), logo.width() * logo.height() / 6);
    }
}
