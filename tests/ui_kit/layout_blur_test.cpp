/*
 * Checks the blur helpers and the container that blurs whatever is painted beneath it. The numeric
 * tests run small images through the colour blur and the alpha-only blur, then measure the spread,
 * compare the two with each other, and compare the alpha blur with a slow reference written out
 * below. The widget tests stack a blur container over a two-coloured view, grab the page to force
 * a paint, and only then read which backdrop was used and how many blurs were made. The last test
 * covers the plain fill used when nothing lies beneath, before and after the theme is initialised.
 */
#include "theme_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "support/offscreen.h"
#include "ui_kit/widgets/w_blur.h"
#include "ui_kit/widgets/w_blur_container.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using testsupport::showOffscreen;

// Two halves, red on the left and blue on the right, with a text view on top
// that must not show up in the backdrop of a blur laid over it.
class TwoHalves : public QWidget {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        painted = true;
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), QColor(0xFFFF0000));
        // The right half takes the remaining width rather than another width() / 2, so an odd
        // width leaves no unpainted column.
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), QColor(0xFF0000FF));
    }
};

class Swatch : public QWidget {
public:
    explicit Swatch(QRgb color)
        : m_color(color)
    { }
    void setColor(QRgb color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgba(m_color)); }

private:
    QRgb m_color;
};

// Grabbing paints the view and its children at once, so a blur container's lastBackdrop() and
// blurCount() are up to date when this returns. The picture is in device pixels, so callers scale
// their coordinates.
QImage blurPicture(QWidget* view)
{
    QImage image = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return image;
}

class LayoutBlurFallbackTest : public ThemeTest { };

} // namespace

TEST(LayoutBlurTest, BoxBlursApproximateTheGaussian)
{
    // One bright pixel spreads into a bell whose spread is sigma.
    const double sigma = 8;
    // The dot has 60 pixels on either side, 7.5 sigma, so the bell fades out before the borders
    // and clamping cannot distort the sum or the variance.
    QImage dot(121, 1, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixel(60, 0, 0xFFFFFFFF);
    // A single row blurs only across (the vertical pass sees clamped copies of itself).
    const QImage blurred = wGaussianBlur(dot, sigma);
    double sum = 0, variance = 0;
    for (int x = 0; x < blurred.width(); ++x)
        sum += qAlpha(blurred.pixel(x, 0));
    for (int x = 0; x < blurred.width(); ++x)
        variance += qAlpha(blurred.pixel(x, 0)) * (x - 60.0) * (x - 60.0);
    variance /= sum;
    // The peak is only about 255 / (8 * 2.5), or 13 alpha steps, so rounding to whole steps is
    // coarse. Hence the wide tolerances here and for the sum.
    EXPECT_NEAR(std::sqrt(variance), sigma, 0.6);
    EXPECT_NEAR(sum, 255, 12) << "the light is spread, not lost";

    // Clamped edges: an even image stays even up to its borders.
    QImage flat(20, 20, QImage::Format_ARGB32_Premultiplied);
    // With one opaque colour everywhere, any average of clamped reads is that colour. Reads that
    // took the outside as transparent would fade the corner pixel.
    flat.fill(0xFF336699);
    const QImage flatBlurred = wGaussianBlur(flat, sigma);
    EXPECT_EQ(flatBlurred.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(flatBlurred.pixel(19, 10), 0xFF336699u);

    for (double s : { 1.0, 2.0, 8.0, 20.0 }) {
        const auto boxes = wBlurBoxSizes(s);
        double boxVariance = 0;
        for (int b : boxes) {
            EXPECT_EQ(b % 2, 1) << s;
            // Variances add up when blurs follow one another, and a box of width b has (b * b - 1)
            // / 12. A box of 15, for example, adds 224 / 12, about 18.7. Odd widths have a middle
            // pixel, so the picture does not shift.
            boxVariance += (b * b - 1) / 12.0;
        }
        EXPECT_NEAR(std::sqrt(boxVariance), s, 0.35 + s * 0.03) << s;
    }
    EXPECT_DOUBLE_EQ(wShadowSigma(0), 0);
    // 6.2735 is 10 * 0.57735 + 0.5. By that formula a radius of 0 would give 0.5, so zero has to
    // be a case of its own.
    EXPECT_NEAR(wShadowSigma(10), 6.2735, 1e-9);
}

TEST(LayoutBlurTest, TheAlphaBlurGivesTheFullBlursAlpha)
{
    // An antialiased shape with soft edges, blurred at shadow sizes: every alpha value matches.
    QImage shape(90, 50, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 0, 0, 200));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(12.5, 9.5, 61, 27), 9, 9);
    }
    for (const double sigma : { 0.0, 1.3, 6.27, 17.0 }) {
        const QImage full = wGaussianBlur(shape, sigma);
        const QImage alpha = wGaussianBlurAlpha(shape, sigma);
        // With one byte per pixel, constScanLine(y)[x] below is the alpha itself. Another format
        // would make that indexing read the wrong bytes.
        ASSERT_EQ(alpha.format(), QImage::Format_Alpha8);
        ASSERT_EQ(alpha.size(), full.size());
        int mismatches = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                mismatches += qAlpha(full.pixel(x, y)) != alpha.constScanLine(y)[x];
        EXPECT_EQ(mismatches, 0) << sigma;
    }
}

namespace {

// The blur as its definition reads: three box passes per axis, every read clamped to the line.
std::vector<int> referenceBlurAlpha(const QImage& shape, double sigma)
{
    const int w = shape.width();
    const int h = shape.height();
    std::vector<int> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(shape.pixel(x, y));
    // One box pass over every row or every column, in place. Each pass rounds to whole alpha
    // steps, so the order of passes is part of the result: all rows first, then all columns.
    const auto pass = [&](bool across, int box) {
        const int radius = (box - 1) / 2;
        const int lines = across ? h : w;
        const int count = across ? w : h;
        const auto at = [&](int line, int i) -> int& {
            return across ? alpha[size_t(line) * w + i] : alpha[size_t(i) * w + line];
        };
        for (int line = 0; line < lines; ++line) {
            // The line is copied first because at() writes into the same buffer. Without the copy,
            // later sums would read values this pass has already blurred.
            std::vector<int> in(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                in[size_t(i)] = at(line, i);
            for (int i = 0; i < count; ++i) {
                int sum = 0;
                for (int k = i - radius; k <= i + radius; ++k)
                    sum += in[size_t(std::clamp(k, 0, count - 1))];
                // Adding half the box rounds to the nearest step: for a box of 3, a sum of 5 gives
                // 6 / 3 = 2 and a sum of 4 gives 5 / 3 = 1.
                at(line, i) = (sum + box / 2) / box;
            }
        }
    };
    if (sigma > 0) {
        for (const bool across : { true, false })
            for (const int box : wBlurBoxSizes(sigma))
                pass(across, box);
    }
    return alpha;
}

} // namespace

TEST(LayoutBlurTest, TheAlphaBlurMatchesItsDefinitionAtEveryPixel)
{
    // Lines longer and shorter than a box, down to one pixel, where every read of the window clamps.
    for (const QSize size : { QSize(90, 50), QSize(7, 40), QSize(1, 1), QSize(33, 3) }) {
        QImage shape(size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0, 0, 0, 230));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(size) * 0.7), 4, 4);
        }
        // The largest sigma needs boxes of roughly 47 pixels, wider than the lines of 7, 3 and 1
        // pixels, so a window there runs past both ends at once.
        for (const double sigma : { 0.6, 2.0, 6.27, 23.5 }) {
            const QImage blurred = wGaussianBlurAlpha(shape, sigma);
            const std::vector<int> expected = referenceBlurAlpha(shape, sigma);
            int mismatches = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    mismatches += blurred.constScanLine(y)[x] != expected[size_t(y) * size.width() + x];
            EXPECT_EQ(mismatches, 0) << size.width() << "x" << size.height() << " sigma " << sigma;
        }
    }
}

TEST(LayoutBlurTest, BlursWhatLiesBeneathButNotItsOwnChild)
{
    auto page = std::make_unique<QWidget>();
    auto* halves = new TwoHalves;
    // The halves join the page before the blur does. Later siblings stack on top, so this order is
    // what puts them beneath it.
    halves->setParent(page.get());
    halves->setGeometry(0, 0, 200, 100);
    // The child is green: it must be drawn on top and never blurred in.
    auto* child = new Swatch(0xFF00FF00);
    child->setFixedSize(10, 10);
    auto* blur = new WBlurContainer(child, page.get());
    // The blur spans x 50 to 150 on the page and the colours meet at 100, so the seam runs through
    // its middle.
    blur->setGeometry(50, 20, 100, 60);
    showOffscreen(page.get(), { 200, 100 });

    // This is the picture before blurring, so exact colours can be expected even close to the
    // seam.
    const QImage beneath = blur->captureBeneath();
    ASSERT_FALSE(beneath.isNull());
    const double dpr = beneath.devicePixelRatio();
    auto raw = [&](int x, int y) { return QColor(beneath.pixel(int(x * dpr), int(y * dpr))); };
    EXPECT_EQ(raw(2, 30).rgb(), 0xFFFF0000) << "the red half under the left part";
    EXPECT_EQ(raw(98, 30).rgb(), 0xFF0000FF) << "the blue half under the right part";
    const QPoint underChild = child->mapTo(blur, QPoint(5, 5));
    EXPECT_EQ(raw(underChild.x(), underChild.y()).rgb(), 0xFFFF0000) << "no trace of the child";

    const QImage image = blurPicture(page.get());
    EXPECT_EQ(blur->lastBackdrop(), WBlurContainer::Backdrop::blurred);
    auto shown = [&](int x, int y) { return QColor(image.pixel(int(x * dpr), int(y * dpr))); };
    const QColor seam = shown(100, 60);
    EXPECT_GT(seam.red(), 80);
    EXPECT_GT(seam.blue(), 80) << "red and blue run into each other at the seam";
    const QColor edge = shown(51, 60);
    EXPECT_GT(edge.red(), 230) << "clamped edges: the far left stays red";
    // The blur's 100 columns start at 50, so x = 150 is the first column past its right edge.
    EXPECT_EQ(shown(150, 60).rgb(), 0xFF0000FF) << "outside the blur nothing changes";
    const QPoint onChild = child->mapTo(page.get(), QPoint(5, 5));
    EXPECT_EQ(shown(onChild.x(), onChild.y()).rgb(), 0xFF00FF00) << "the child on top";

    // Nothing changed beneath: the blur is reused.
    const int blurs = blur->blurCount();
    blurPicture(page.get());
    EXPECT_EQ(blur->blurCount(), blurs);
    halves->setGeometry(0, 0, 120, 100); // the blue half now starts at 60
    blurPicture(page.get());
    // Exactly one more: the change beneath drops the kept blur once, and the new one is made in
    // the next paint.
    EXPECT_EQ(blur->blurCount(), blurs + 1);
}

TEST_F(LayoutBlurFallbackTest, NothingBeneathFallsBackToATranslucentFill)
{
    // Without a parent there is no page to capture, so the capture comes back null and painting
    // takes the fill.
    WBlurContainer alone(nullptr);
    showOffscreen(&alone, { 40, 40 });
    EXPECT_TRUE(alone.captureBeneath().isNull());
    const QImage image = blurPicture(&alone);
    EXPECT_EQ(alone.lastBackdrop(), WBlurContainer::Backdrop::translucentFill);
    // 0xCC is 204, which is 0.8 * 255. This has to be checked before init() below, after which the
    // fill follows the theme's background.
    EXPECT_EQ(WBlurContainer::fallbackFill(), WColor(0xCCFFFFFF)) << "white at 0.8 before a theme exists";

    AppTheme::instance().init(true);
    EXPECT_EQ(WBlurContainer::fallbackFill(), wWithOpacity(myColorTheme().background, 0.8));
}
