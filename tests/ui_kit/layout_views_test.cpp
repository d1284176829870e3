/*
 * Checks the smaller view widgets: safe area padding, inherited text styles, line wrapping, bullet
 * lines and taps. Styles and line counts are read straight from the widgets, while anything that
 * depends on position or painting is shown offscreen first. Sizes in h and w units scale with the
 * screen size held by the shared WScreenUtil, so a test that relies on them sets that size itself
 * before it builds its widgets.
 */
#include "theme_fixture.h"

#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_li.h"
#include "ui_kit/widgets/w_safe_area.h"
#include "ui_kit/widgets/w_text.h"
#include "support/offscreen.h"

#include <QApplication>
#include <QTest>

namespace {

using testsupport::showOffscreen;

class LayoutViewsTest : public ThemeTest { };

} // namespace

TEST_F(LayoutViewsTest, SafeAreaKeepsTheBottomMinimumWhateverTheFlags)
{
    // Half the design height: 16 h is 8 window points.
    WScreenUtil::instance().setScreenSize({ 1280, 400 });
    // Stops the test if the scale is off, as every bottom value below rests on it.
    ASSERT_DOUBLE_EQ(16_h, 8);
    // The side insets pass through unchanged and the top one counts only when its flag is set. The
    // bottom is the larger of the minimum 8 and the inset, which is taken as 0 when its flag is
    // off: 40 stays 40 with the flag, becomes 8 without it, and an inset of 3 is raised to 8.
    const struct {
        bool top;
        bool bottom;
        QMarginsF insets;
        QMarginsF expected;
    } cases[] = {
        { false, true, {}, QMarginsF(0, 0, 0, 8) },
        { false, false, {}, QMarginsF(0, 0, 0, 8) },
        { true, true, {}, QMarginsF(0, 0, 0, 8) },
        { false, true, QMarginsF(5, 30, 6, 40), QMarginsF(5, 0, 6, 40) },
        { true, false, QMarginsF(5, 30, 6, 40), QMarginsF(5, 30, 6, 8) },
        { true, true, QMarginsF(0, 0, 0, 3), QMarginsF(0, 0, 0, 8) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WSafeArea::resolvePadding(c.top, c.bottom, c.insets), c.expected) << c.top << c.bottom;

    auto* child = new QWidget;
    std::unique_ptr<WSafeArea> area(WSafeArea::minimum(child, { .key = "safe" }));
    showOffscreen(area.get(), { 100, 100 });
    EXPECT_EQ(area->objectName(), "safe");
    // The bottom minimum of 8 comes off the height: 100 - 8 = 92.
    EXPECT_EQ(child->geometry(), QRect(0, 0, 100, 92));
}

TEST_F(LayoutViewsTest, TextTakesWhatItLeavesUnsetFromTheDefaultStyle)
{
    const WTextStyle ambient
        = WTextStyle().copyWith({ .fontSize = 20, .fontWeight = 700, .height = 1.5, .color = WColor(0xFF112233) });
    QWidget host;
    WDefaultTextStyle::apply(&host, ambient);
    // The column sets no style and stands between the host and the texts, so the lookup has to go
    // past it.
    auto* column = new WColumn({});
    column->setParent(&host);
    auto* plain = new WText("plain", {}, column);
    auto* own
        = new WText("own", { .style = WTextStyle().copyWith({ .fontSize = 10, .color = WColor(0xFFFF0000) }) }, column);

    EXPECT_EQ(plain->effectiveStyle(), ambient) << "found two views up";
    EXPECT_EQ(plain->effectiveColor(), QColor(0xFF112233));
    // The line height is the font size times the height factor: 20 * 1.5 = 30.
    EXPECT_DOUBLE_EQ(plain->lineHeight(), 30);
    const WTextStyle merged = own->effectiveStyle();
    EXPECT_EQ(merged.fontSize, 10);
    EXPECT_EQ(merged.fontWeight, 700) << "unset in its own style, so inherited";
    EXPECT_EQ(merged.color, WColor(0xFFFF0000));
    // Its own font size with the inherited factor: 10 * 1.5 = 15.
    EXPECT_DOUBLE_EQ(own->lineHeight(), 15);

    // The nearest default wins.
    QWidget inner(&host);
    WDefaultTextStyle::apply(&inner, WTextStyle().copyWith({ .fontSize = 12 }));
    auto* nested = new WText("nested", {}, &inner);
    EXPECT_EQ(nested->effectiveStyle().fontSize, 12);
    // The nearest default replaces the outer one and isn't merged with it, so the host's colour
    // doesn't come through.
    EXPECT_FALSE(nested->effectiveStyle().color.has_value());
    WText orphan("alone");
    EXPECT_FALSE(WDefaultTextStyle::of(&orphan).has_value());
}

TEST_F(LayoutViewsTest, TextWrapsWithinMaxLinesAndCutsWithAnEllipsis)
{
    const WTextStyle style = WTextStyle().copyWith({ .fontSize = 12, .height = 1.5 });
    const QString words = "one two three four five six seven eight nine ten eleven twelve";
    WText capped(words, { .style = style, .maxLines = 2, .overflow = WTextOverflow::ellipsis });
    const WText::Lines narrow = capped.linesAt(60);
    EXPECT_EQ(narrow.count, 2);
    EXPECT_TRUE(narrow.truncated);
    // Two lines of 12 * 1.5 = 18 each.
    EXPECT_EQ(capped.heightForWidth(60), 36);
    const WText::Lines wide = capped.linesAt(4000);
    EXPECT_EQ(wide.count, 1);
    EXPECT_FALSE(wide.truncated);

    WText free(words, { .style = style });
    // With no maxLines the same words at the same width run on past two lines.
    EXPECT_GT(free.linesAt(60).count, 2);
    EXPECT_EQ(free.sizeHint().height(), 18) << "one line at its natural width";
    EXPECT_EQ(WText("a\nb", { .style = style }).linesAt(4000).count, 2) << "line breaks are kept";
    EXPECT_EQ(WText("", { .style = style }).heightForWidth(100), 18) << "an empty text still takes a line";

    // Painted in a taller box, nothing shows below the second line.
    showOffscreen(&capped, { 60, 80 });
    const QImage image = capped.grab().toImage();
    const double dpr = image.devicePixelRatio();
    // The last pixel serves as the blank colour. The box is 80 high and the text should end at 36,
    // so no glyph reaches it.
    const QRgb blank = image.pixel(image.width() - 1, image.height() - 1);
    // Tells whether any pixel in these rows differs from the blank colour. Rows are given in
    // widget units and scaled to the image's device pixels.
    auto inked = [&](int fromY, int toY) {
        for (int y = int(fromY * dpr); y < int(toY * dpr); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != blank)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 18));
    EXPECT_TRUE(inked(18, 36));
    // Starts one row below the edge at 36, so that a glyph's soft edge on the boundary doesn't
    // count as a third line.
    EXPECT_FALSE(inked(37, 80));
}

TEST_F(LayoutViewsTest, LiShowsABulletAGapAndTheText)
{
    WScreenUtil::instance().setScreenSize({ 640, 800 }); // 1 w = 0.5
    const WTextStyle style = WTextStyle().copyWith({ .fontSize = 13, .color = WColor(0xFF445566) });
    WLi empty({ .style = style });
    auto* bullet = qobject_cast<WText*>(empty.leading());
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->text(), "-");
    EXPECT_EQ(bullet->effectiveStyle(), style) << "the bullet takes the line's style";
    EXPECT_EQ(empty.textView()->text(), "") << "no text shows the empty text";
    // The default gap of 4 w at half scale: 4 * 0.5 = 2.
    EXPECT_DOUBLE_EQ(empty.gap(), 2) << "4 w";

    auto* star = new QWidget;
    // A gap of 0 is a set value and must not fall back to the default, and a given leading widget
    // takes the place of the bullet.
    WLi custom({ .text = "Point", .gap = 0, .leading = star });
    EXPECT_EQ(custom.leading(), star);
    EXPECT_EQ(custom.textView()->text(), "Point");
    EXPECT_DOUBLE_EQ(custom.gap(), 0);

    WLi line({ .text = "A long line that wraps", .style = style, .gap = 10 });
    showOffscreen(&line, { 300, 40 });
    const QRect bulletBox = line.leading()->geometry();
    const QRect textBox = line.textView()->geometry();
    // QRect::right() is the last column inside the box, so 1 is added to get its outer edge, then
    // the gap of 10.
    EXPECT_EQ(textBox.left(), bulletBox.right() + 1 + 10);
    // The row is 300 wide, so its last column is 299.
    EXPECT_EQ(textBox.right(), 299) << "the text takes the rest of the row";
    EXPECT_EQ(bulletBox.top(), textBox.top()) << "aligned to the top";
}

TEST_F(LayoutViewsTest, GestureDetectorReportsTapsInside)
{
    int taps = 0;
    auto* child = new QWidget;
    WGestureDetector detector({ .child = child, .onTap = [&] { ++taps; }, .behavior = WHitTestBehavior::translucent });
    showOffscreen(&detector, { 50, 50 });
    // The click goes to the child, a plain QWidget that ignores mouse presses, so Qt passes it up
    // to the detector.
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1) << "a child that ignores the press passes it up";
    QTest::mousePress(&detector, Qt::LeftButton, {}, QPoint(10, 10));
    // The detector is 50 wide, so x = 80 is outside it and the press must not count as a tap.
    QTest::mouseRelease(&detector, Qt::LeftButton, {}, QPoint(80, 10));
    EXPECT_EQ(taps, 1) << "released outside";

    // No behaviour is given, so the default applies: a hit counts only where a child is hit. With
    // no child the tap is lost and the count stays at 1.
    WGestureDetector childless({ .onTap = [&] { ++taps; } });
    showOffscreen(&childless, { 20, 20 });
    QTest::mouseClick(&childless, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1) << "deferring to a child that is not there";
}
