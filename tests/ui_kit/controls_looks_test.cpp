/*
 * Checks the looks that buttons, switches, checkboxes and option lists compute from their
 * parameters and the current theme. Nearly all of it works on plain values: a static resolve
 * function turns parameters into a look, and the test compares its fields with theme colours, text
 * styles and scaled sizes. Widgets are built only where a size, a tap state or a row matters, and
 * one test paints a checkbox into an image. Theme and screen scale are global, so expected values
 * are taken from the theme in force when the look is resolved.
 */
#include "controls_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_text.h"

#include <QPainter>

namespace {

class ControlLooksTest : public ControlsTest { };

} // namespace

TEST_F(ControlLooksTest, ButtonTypesResolveTheirDefaults)
{
    // Different factors for width and height expose a mix-up of the two. A horizontal padding of
    // 15 below is 10 units times 1.5, and a vertical 16 is 8 units times 2.
    WScreenUtil::instance().setScreenSize(QSizeF(1280 * 1.5, 800 * 2)); // w = 1.5, h = 2, r = 1.5
    const WColorTheme& c = myColorTheme();
    const WTextTheme& t = myTextTheme();
    const WShadow& s = myShadow();
    // One expected look per button type; the loop below resolves each type with no other parameter
    // set, so only defaults are compared.
    struct Row {
        TButtonTypes type;
        QMarginsF padding;
        double radius;
        WColor fill;
        WTextStyle text;
        WShadowList shadows;
    };
    const Row rows[] = {
        { TButtonTypes::mediumTag, QMarginsF(15, 16, 15, 16), 6, wWithOpacity(c.neutral1, 0.3),
            t.semiBold.copyWith({ .fontSize = 12, .height = 1.3, .color = c.share0() }), s.dropShadow2 },
        { TButtonTypes::smallTag, QMarginsF(9, 8, 9, 8), 3, wWithOpacity(c.neutral1, 0.3),
            t.medium.copyWith({ .fontSize = 10.3, .height = 1.3, .letterSpacing = -0.1, .color = c.share0() }), {} },
        { TButtonTypes::smallSolidButton, QMarginsF(18, 12, 18, 12), 999, c.neutral9,
            t.textMedium.copyWith({ .color = c.neutral1 }), {} },
        { TButtonTypes::mediumSolidButton, QMarginsF(24, 12, 24, 12), 999, c.neutral5,
            t.buttonMediumHighlight().copyWith({ .color = c.neutral1 }), {} },
        { TButtonTypes::largeSolidButton, QMarginsF(48, 28, 48, 28), 999, c.primary,
            t.buttonLarge.copyWith({ .color = c.neutral9 }), s.dropShadow1 },
    };
    for (const Row& row : rows) {
        // Adds the type's name to a failure message, which would otherwise not tell which row
        // failed.
        SCOPED_TRACE(toString(row.type).toStdString());
        const TButtonLook look = TButton::resolveLook({ .type = row.type });
        EXPECT_EQ(look.padding, row.padding);
        EXPECT_DOUBLE_EQ(look.radius, row.radius);
        EXPECT_EQ(look.color, row.fill);
        EXPECT_EQ(look.textStyle, row.text);
        // Icons take the text's colour. Dereferencing the optional needs a row whose text style
        // sets a colour, as every row here does; a new row must do the same.
        EXPECT_EQ(look.iconColor, *row.text.color);
        EXPECT_EQ(look.shadows, row.shadows);
        EXPECT_FALSE(look.borderWidth);
        EXPECT_FALSE(look.gradient);
    }
    // Shows that the shadow comparison for the large button was not one empty list against
    // another.
    EXPECT_EQ(s.dropShadow1.size(), 2u);
    EXPECT_EQ(toString(TButtonTypes::smallTag), "TButtonTypes.smallTag");
    EXPECT_EQ(toString(TCTAButtonTypes::gradient), "TCTAButtonTypes.gradient");
    EXPECT_EQ(toString(TIconButtonSize::medium), "TIconButtonSize.medium");
}

TEST_F(ControlLooksTest, TagsAreSubduedWhenInactiveAndSolidLooksIgnoreTheFlag)
{
    const WColorTheme& c = myColorTheme();
    const TButtonLook mediumOff = TButton::resolveLook({ .type = TButtonTypes::mediumTag, .active = false });
    EXPECT_EQ(mediumOff.color, wWithOpacity(c.neutral1, 0.1));
    EXPECT_EQ(mediumOff.textStyle.color, wWithOpacity(c.neutral1, 0.4));
    const TButtonLook smallOff = TButton::resolveLook({ .type = TButtonTypes::smallTag, .active = false });
    EXPECT_EQ(smallOff.color, c.neutral7);
    EXPECT_EQ(smallOff.textStyle.color, wWithOpacity(c.neutral1, 0.4));
    // Compares complete looks, so any field that reacted to the flag would show up.
    EXPECT_EQ(TButton::resolveLook({ .type = TButtonTypes::largeSolidButton, .active = false }),
        TButton::resolveLook({ .type = TButtonTypes::largeSolidButton }));
}

TEST_F(ControlLooksTest, ButtonParametersReplaceOnlyTheirOwnDefault)
{
    // Both a background colour and the gradient are asked for: the gradient wins and the fill
    // colour is left unset.
    const TButtonLook gradient = TButton::resolveLook(
        { .type = TButtonTypes::mediumSolidButton, .backgroundColor = WColor(0xFF123456), .useGradient = true });
    EXPECT_EQ(gradient.gradient, myGradient().primary);
    EXPECT_FALSE(gradient.color);

    const TButtonLook plain = TButton::resolveLook({ .type = TButtonTypes::largeSolidButton });
    TButtonLook rounded = TButton::resolveLook({ .type = TButtonTypes::largeSolidButton, .radius = 12 });
    EXPECT_EQ(rounded.radius, 12);
    // Putting the default radius back must make the two looks equal again, which proves that the
    // radius parameter changed nothing else.
    rounded.radius = plain.radius;
    EXPECT_EQ(rounded, plain);

    const TButtonLook bordered = TButton::resolveLook({ .type = TButtonTypes::smallTag, .borderWidth = 1 });
    EXPECT_EQ(bordered.borderWidth, 1);
    // A width alone does not make a border visible: without a colour it is transparent.
    EXPECT_EQ(bordered.borderColor, WColors::transparent);

    TButton button({ .type = TButtonTypes::smallSolidButton, .child = new WText("Go") });
    // Without a tap handler the button does not fade when pressed; the icon button in the next
    // test has one and fades to 0.4.
    EXPECT_EQ(button.look().pressedOpacity, 1);
    EXPECT_FALSE(button.look().tappable);
}

TEST_F(ControlLooksTest, CallToActionAndIconButtons)
{
    const WColorTheme& c = myColorTheme();
    const TButtonLook gradient = TCTAButton::resolveLook({ .type = TCTAButtonTypes::gradient });
    EXPECT_EQ(gradient.radius, 9999);
    EXPECT_EQ(gradient.gradient, myGradient().primary);
    EXPECT_FALSE(gradient.color);
    const TButtonLook normal = TCTAButton::resolveLook({ .type = TCTAButtonTypes::normal });
    EXPECT_EQ(normal.color, c.brand);
    EXPECT_DOUBLE_EQ(normal.radius, 3_r);
    EXPECT_FALSE(normal.gradient);
    EXPECT_EQ(normal.padding, QMarginsF(40_w, 14_h, 40_w, 14_h));
    EXPECT_EQ(normal.textStyle, myTextTheme().buttonLarge.copyWith({ .color = c.neutral9 }));

    const TIconButtonLook medium = TIconButton::resolveLook(TIconButtonSize::medium, 15_w);
    EXPECT_DOUBLE_EQ(medium.box, 34_w);
    EXPECT_DOUBLE_EQ(medium.iconSize, 15_w);
    EXPECT_EQ(medium.iconColor, wWithOpacity(c.neutral1, 0.8));
    EXPECT_EQ(medium.fill, c.neutral7);
    // Without a given icon size the small button falls back to 20_w.
    const TIconButtonLook small = TIconButton::resolveLook(TIconButtonSize::small, std::nullopt);
    // The parentheses keep the preprocessor from splitting the braces at their commas into extra
    // macro arguments.
    EXPECT_EQ(small, (TIconButtonLook { .box = 32_w, .iconSize = 20_w, .iconColor = c.neutral1, .fill = c.neutral9 }));

    TIconButton button({ .icon = new QWidget, .onTap = [] {}, .size = TIconButtonSize::medium, .iconSize = 15_w });
    // Widget widths are whole pixels, so the scaled size is rounded before comparing.
    EXPECT_EQ(button.width(), int(std::lround(34_w)));
    EXPECT_EQ(button.look().pressedOpacity, 0.4);
}

TEST_F(ControlLooksTest, LegacyButtonIsBoxedOnlyWhenSized)
{
    WButtonLegacy unsized({ .data = QString("Plain"), .onTap = [] {} });
    EXPECT_FALSE(unsized.isSized());
    // The first check ties the look to the shared constant, the second pins the constant's own
    // value.
    EXPECT_EQ(unsized.look().padding, WButtonLegacy::kPadding());
    EXPECT_EQ(unsized.look().padding, QMarginsF(16_w, 8_h, 16_w, 8_h));
    EXPECT_DOUBLE_EQ(unsized.look().radius, 3_r);
    EXPECT_EQ(unsized.look().color, myTheme().themeData().colorScheme.primary);
    // No navigator: no style of its own.
    EXPECT_FALSE(unsized.look().textStyle);
    EXPECT_EQ(unsized.button()->look().pressedOpacity, 1);

    WButtonLegacy wide({ .data = QString("Wide"), .width = 100 });
    showOffscreen(&wide);
    EXPECT_TRUE(wide.isSized());
    EXPECT_EQ(wide.width(), 100);
    // A given width is fixed by equal minimum and maximum, while the height, which was not given,
    // keeps Qt's unlimited maximum.
    EXPECT_EQ(wide.minimumWidth(), 100);
    EXPECT_EQ(wide.maximumWidth(), 100);
    EXPECT_EQ(wide.maximumHeight(), QWIDGETSIZE_MAX); // as high as its content
    EXPECT_EQ(unsized.maximumWidth(), QWIDGETSIZE_MAX);

    // Without a tap handler it is disabled: the faint system fill, whatever colour was asked.
    WButtonLegacy disabled({ .data = QString("Off"), .color = WColor(0xFFFF0000) });
    // The red asked for is ignored, because the missing handler decides the fill.
    EXPECT_EQ(disabled.look().color, WButtonLegacy::disabledFill());
    EXPECT_NE(disabled.look().color, WColor(0xFFFF0000));
}

TEST_F(ControlLooksTest, SwitchesFollowValueEnabledAndTheme)
{
    const WColorTheme& c = myColorTheme();
    // toSwitch() only fills in the themed colours and hands on plain switch parameters;
    // WSwitch::resolveLook() then picks the track colour from the value.
    const WSwitch::Params on = TSwitch::toSwitch({ .value = true });
    EXPECT_EQ(on.activeColor, c.switchActiveColor());
    EXPECT_EQ(on.inactiveTrackColor, wWithOpacity(c.neutral1, 0.1));
    EXPECT_EQ(WSwitch::resolveLook(on).trackColor, c.switchActiveColor());
    EXPECT_TRUE(WSwitch::resolveLook(on).enabled);
    EXPECT_EQ(WSwitch::resolveLook(on).opacity, 1);
    const WSwitchLook off = WSwitch::resolveLook(TSwitch::toSwitch({ .value = false, .enabled = false }));
    EXPECT_EQ(off.trackColor, wWithOpacity(c.neutral1, 0.1));
    EXPECT_FALSE(off.enabled);
    // Disabling dims the whole switch to 0.4 and leaves the track and thumb colours as they are.
    EXPECT_EQ(off.opacity, 0.4);
    EXPECT_EQ(off.thumbColor, WColors::white);
    EXPECT_EQ(off.size.height(), 32_h);
    EXPECT_EQ(WSwitch::resolveLook(TSwitch::toSwitch({ .width = 40 })).size.width(), 40);
    {
        // The inner block ends dark mode again as soon as the check is done.
        const auto dark = darkMode();
        EXPECT_EQ(TSwitch::toSwitch({}).inactiveTrackColor, myColorTheme().neutral5);
    }
}

TEST_F(ControlLooksTest, CheckboxLookComesFromItsValue)
{
    const WColorTheme& c = myColorTheme();
    const WCheckboxLook off = TCheckbox::resolveLook({ .value = false });
    EXPECT_FALSE(off.checked);
    EXPECT_EQ(off.fill, WColors::transparent);
    EXPECT_EQ(off.border, wWithOpacity(c.neutral1, 0.2));
    EXPECT_EQ(off.check, WColors::transparent);
    EXPECT_EQ(off.borderWidth, 1.5);
    EXPECT_EQ(off.size, 24);

    const WCheckboxLook on = TCheckbox::resolveLook({ .value = true, .activeColor = WColor(0xFF0000FF) });
    EXPECT_TRUE(on.checked);
    // activeColor reaches only the border; the fill stays the theme's primary colour unless
    // fillColor is given, as in the painting below.
    EXPECT_EQ(on.border, WColor(0xFF0000FF));
    EXPECT_EQ(on.fill, myTheme().themeData().colorScheme.primary);
    EXPECT_EQ(on.check, c.neutral9);
    EXPECT_EQ(
        TCheckbox::resolveLook({ .value = false, .inactiveFillColor = WColor(0xFF00FF00) }).fill, WColor(0xFF00FF00));

    // Painting from the look alone: the tick shows in the middle of a checked box.
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TCheckbox::resolveLook({ .value = true, .fillColor = WColor(0xFF000000) }).paint(painter, QRectF(0, 0, 48, 48));
    painter.end();
    // Two samples tell fill and tick apart: (24, 12) is above the tick and shows the black fill,
    // while (21, 31) lies on the tick and must differ.
    EXPECT_EQ(QColor(image.pixel(24, 12)).rgb(), QColor(Qt::black).rgb());
    EXPECT_NE(QColor(image.pixel(21, 31)).rgb(), QColor(Qt::black).rgb());

    WCheckbox small({ .padding = QMarginsF(6, 6, 6, 6), .size = 18 });
    // The padding adds to the box on both sides: 18 + 6 + 6 = 30.
    EXPECT_EQ(small.sizeHint(), QSize(30, 30));
}

TEST_F(ControlLooksTest, OptionListTicksEveryMatchingRowAndNoneForAnUnknownId)
{
    // The id "a" appears twice on purpose, so a list that stopped at the first match would give
    // true, false, false and fail.
    const QList<WOptionItem> items { optionItem("a", "Alpha"), optionItem("b", "Beta"),
        optionItem("a", "Alpha again") };
    struct Case {
        QString selected;
        QList<bool> ticks;
    };
    for (const Case& test : { Case { "a", { true, false, true } }, Case { "zz", { false, false, false } } }) {
        SCOPED_TRACE(test.selected.toStdString());
        TOptionList list({ .selectedId = test.selected, .items = items });
        list.resize(300, 200);
        showOffscreen(&list);
        QList<bool> ticks;
        for (WContainer* row : list.rows())
            ticks.append(TOptionList::rowShowsTick(row));
        EXPECT_EQ(ticks, test.ticks);
    }
    EXPECT_EQ(TOptionList::background(), myColorTheme().neutral9);
    const auto dark = darkMode();
    EXPECT_EQ(TOptionList::background(), wWithOpacity(myColorTheme().neutral1, 0.1));
    // Without a colour of its own the select uses the same dark background as the list; a given
    // colour replaces it.
    EXPECT_EQ(WOptionSelect::resolveBackground(std::nullopt), wWithOpacity(myColorTheme().neutral1, 0.1));
    EXPECT_EQ(WOptionSelect::resolveBackground(WColor(0xFF010203)), WColor(0xFF010203));
}
