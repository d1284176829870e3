/*
 * Covers WButton from its resolved look to the drawn pixels. The look is first checked without a
 * widget, then real buttons are pressed offscreen to compare opacity and tap counts. The last test
 * reads the button's styles and image in both light and dark mode, because the text style comes
 * from the theme in force.
 */
#include "controls_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_button.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

class PlainButtonTest : public ControlsTest { };

const QMarginsF kPadding(12, 6, 12, 6);

} // namespace

TEST_F(PlainButtonTest, LookFollowsTheParametersAndTheAppearance)
{
    const WButtonLook light = WButton::resolveLook(0xFF112233, true, kPadding, 8);
    EXPECT_EQ(light.padding, kPadding);
    EXPECT_EQ(light.background, WColor(0xFF112233));
    EXPECT_EQ(light.radius, 8);
    EXPECT_TRUE(light.tappable);
    EXPECT_EQ(light.pressedOpacity, 0.4);
    EXPECT_EQ(light.defaultTextStyle, AppTheme::instance().lightTheme()->textTheme().buttonMedium);
    EXPECT_FALSE(WButton::resolveLook(0xFF112233, false, kPadding, 8).tappable);

    // Held in a variable so that dark mode lasts for the rest of the test. The light look was
    // resolved earlier and keeps its own style for the comparison below.
    const auto switcher = darkMode();
    const WButtonLook dark = WButton::resolveLook(0xFF112233, true, kPadding, 8);
    EXPECT_EQ(dark.defaultTextStyle, AppTheme::instance().darkTheme()->textTheme().buttonMedium);
    EXPECT_NE(dark.defaultTextStyle, light.defaultTextStyle);
}

TEST_F(PlainButtonTest, EnabledButtonDimsWhilePressedAndTaps)
{
    int taps = 0;
    WButton button(
        0xFFEEEEEE, new WRow({ new WText("Go") }), true, [&] { ++taps; }, kPadding, 8);
    showOffscreen(&button);
    const QPoint middle = button.rect().center();
    QTest::mousePress(&button, Qt::LeftButton, {}, middle);
    // The press alone dims the content; the tap is counted once the button is released inside.
    EXPECT_DOUBLE_EQ(button.contentOpacity(), 0.4);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, middle);
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(button.contentOpacity(), 1.0);

    // Enabled with nothing to call still gives the press feedback.
    WButton idle(0xFFEEEEEE, new WRow({ new WText("Idle") }), true, {}, kPadding, 8);
    // The callback is an empty function, so the release below must not try to call it.
    showOffscreen(&idle);
    QTest::mousePress(&idle, Qt::LeftButton, {}, idle.rect().center());
    EXPECT_DOUBLE_EQ(idle.contentOpacity(), 0.4);
    QTest::mouseRelease(&idle, Qt::LeftButton, {}, idle.rect().center());
}

TEST_F(PlainButtonTest, DisabledButtonTakesNoTapsAndStaysOpaque)
{
    int taps = 0;
    WButton button(
        0xFFEEEEEE, new WRow({ new WText("Off") }), false, [&] { ++taps; }, kPadding, 8);
    showOffscreen(&button);
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    // Disabled is stricter than having no callback: the press is not even registered, so there is
    // no dimming either.
    EXPECT_FALSE(button.isPressed());
    EXPECT_DOUBLE_EQ(button.contentOpacity(), 1.0);
    EXPECT_EQ(button.graphicsEffect(), nullptr) << "drawn at full opacity";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(taps, 0);
}

TEST_F(PlainButtonTest, BoxAndTextTakeTheirLookFromTheButton)
{
    for (const bool dark : { false, true }) {
        // Null in the light pass; in the dark pass it keeps the mode until the end of the loop
        // body, after the image is taken.
        const auto switcher = dark ? darkMode() : nullptr;
        auto* label = new WText("Answer");
        // Sets only a colour, so the font size must still come from the button's style.
        auto* styled = new WText("Own", { .style = WTextStyle().copyWith({ .color = WColor(0xFFFF0000) }) });
        WButton button(
            0xFF808080, new WRow({ label, styled }, { .gap = 4 }), true, [] {}, kPadding, 10);
        showOffscreen(&button);

        const WTextStyle& buttonMedium = myTextTheme().buttonMedium;
        EXPECT_EQ(label->effectiveStyle(), buttonMedium) << dark;
        EXPECT_EQ(label->effectiveColor(), QColor(dark ? 0xFFFFFFFF : 0xFF000000))
            << "black text in light, white in dark";
        EXPECT_EQ(styled->effectiveColor(), QColor(0xFFFF0000)) << "a text's own colour wins";
        EXPECT_EQ(styled->effectiveStyle().fontSize, buttonMedium.fontSize);

        const QRect area(label->mapTo(&button, QPoint(0, 0)), label->size());
        EXPECT_EQ(area.topLeft(), QPoint(12, 6)) << "inside the padding";
        const QImage image = button.grab().toImage();
        const double dpr = image.devicePixelRatio();
        // Samples the middle of the width, 2 units down, which lies above the label because the
        // top padding is 6. The image is in device pixels, so positions are multiplied by the
        // ratio: at a ratio of 2 the row is 4.
        EXPECT_EQ(image.pixel(int(button.width() / 2 * dpr), int(2 * dpr)), 0xFF808080u) << "the fill";
        // The text's darkest (light) or brightest (dark) ink.
        int extreme = dark ? 0 : 255;
        // Glyph edges are blended with the fill, so no single pixel is reliable and the whole
        // label area is searched for its extreme.
        for (int y = int(area.top() * dpr); y < int(area.bottom() * dpr); ++y) {
            for (int x = int(area.left() * dpr); x < int(area.right() * dpr); ++x) {
                const int grey = qGray(image.pixel(x, y));
                extreme = dark ? std::max(extreme, grey) : std::min(extreme, grey);
            }
        }
        // The fill has a grey value of 128, which meets neither limit. Only real text ink can pass
        // 220 in dark or fall below 40 in light.
        if (dark)
            EXPECT_GT(extreme, 220);
        else
            EXPECT_LT(extreme, 40);
    }
}
