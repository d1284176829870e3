/*
 * Pins the values of the light and dark themes: colours, swatch, radii, durations, shadows,
 * gradients, and the card, footer and widget themes derived from them. Most tests call init(),
 * which builds both themes whichever flag it gets, and then read the themes through the AppTheme
 * singleton. Colours are written as 0xAARRGGBB, alpha first. Where a value is derived from
 * another, the test compares it with its source in the same theme, so changing a base colour means
 * changing the table and not the derived checks.
 */
#include "theme_fixture.h"

#include "kit/w_exception.h"

#include <functional>

namespace {

using ColorField = std::function<WColor(const WColorTheme&)>;

// One colour with its expected value in each theme. The getter picks the member out of whichever
// theme it is given, and the name is there for the failure message.
struct ColorRow {
    const char* field;
    ColorField get;
    quint32 light;
    quint32 dark;
};

// Writes the member's name once and uses it both as text and in the getter, so the message can't
// name another colour than the one read. A misspelt member fails to compile.
#define ROW(name, light, dark)                                                                                         \
    ColorRow                                                                                                           \
    {                                                                                                                  \
#name, [](const WColorTheme& t) { return t.name; }, light, dark                                                \
    }

// Built on the first call and kept, so the returned reference stays valid.
const std::vector<ColorRow>& colorTable()
{
    static const std::vector<ColorRow> rows = {
        ROW(background, 0xFFF6F6F6, 0xFF000000),
        ROW(popupBackground, 0xFFFFFFFF, 0xFF1C1C1E),
        ROW(popupDivider, 0xFFD8D8DC, 0xFF4B4B4C),
        ROW(hintText, 0x80000000, 0x80FFFFFF),
        ROW(emptyDescription, 0x80000000, 0x80FFFFFF),
        ROW(divider, 0x1A000000, 0x1AFFFFFF),
        ROW(dialog, 0xFFF6F6F6, 0xFF000000),
        ROW(sheet, 0xFFF6F6F6, 0xFF1C1C1E),
        ROW(text, 0xFF000000, 0xFFFFFFFF),
        ROW(icon, 0xFF000000, 0xFFFFFFFF),
        ROW(primary, 0xFFEBA907, 0xFFE4AF0A),
        ROW(warning, 0xFFFFBF29, 0xFFFFBF29),
        ROW(brandDark, 0xFFC3900B, 0xFFEBA907),
        ROW(gold, 0xFFEBA907, 0xFFEBA907),
        ROW(brand, 0xFFEBA907, 0xFFE4AF0A),
        ROW(brown, 0xFF723C1D, 0xFF723C1D),
        ROW(blue, 0xFF588BFB, 0xFF007AFF),
        ROW(orange, 0xFFFF813B, 0xFFFF6A16),
        ROW(green, 0xFF34C759, 0xFF34C759),
        ROW(purple, 0xFF9C6DFF, 0xFFA67BFF),
        ROW(red, 0xFFEB4D3D, 0xFFFF3B30),
        ROW(mask, 0x66000000, 0x99000000),
        ROW(pageBackground, 0xFFF6F6F6, 0xFF000000),
        ROW(neutral1, 0xFF000000, 0xFFFFFFFF),
        ROW(neutral2, 0xFF9B9EA0, 0xFF67686A),
        ROW(neutral3, 0xFFD8D8DC, 0xFF4B4B4C),
        ROW(neutral4, 0xFFE8E8E8, 0xFF1C1C1E),
        ROW(neutral5, 0xFFECEEF0, 0xFF595959),
        ROW(neutral6, 0xFFEEEFF1, 0xFF595959),
        ROW(neutral7, 0xFFF6F6F6, 0xFF2C2C2E),
        ROW(neutral8, 0xFFFBFBFC, 0xFF2C2C2E),
        ROW(neutral9, 0xFFFFFFFF, 0xFF1C1C1E),
    };
    return rows;
}

#undef ROW

} // namespace

TEST_F(ThemeTest, ColourTablesOfBothThemes)
{
    AppTheme::instance().init(true);
    const WColorTheme& light = AppTheme::instance().lightTheme()->colorTheme();
    const WColorTheme& dark = AppTheme::instance().darkTheme()->colorTheme();
    for (const ColorRow& row : colorTable()) {
        EXPECT_EQ(row.get(light).value(), row.light) << "light " << row.field;
        EXPECT_EQ(row.get(dark).value(), row.dark) << "dark " << row.field;
    }
    // These three are the system colours in both themes, hence no rows with a light and a dark
    // value.
    for (const WColorTheme* theme : { &light, &dark }) {
        EXPECT_EQ(theme->success, WColors::systemGreen);
        EXPECT_EQ(theme->info, WColors::systemBlue);
        EXPECT_EQ(theme->error, WColors::systemRed);
    }
}

TEST_F(ThemeTest, ExtensionColoursAndNamedGetters)
{
    AppTheme::instance().init(true);
    const WColorTheme& light = AppTheme::instance().lightTheme()->colorTheme();
    const WColorTheme& dark = AppTheme::instance().darkTheme()->colorTheme();
    // Extension colours are looked up by a string key, not a member, so a misspelt key shows only
    // when the test runs. The alpha 0x4C is 76 of 255, about 30%, and 0x33 is 51, exactly 20%.
    const struct {
        const char* key;
        quint32 light;
        quint32 dark;
    } rows[] = {
        { "lightBrand30", 0x4CC8B393, 0x4CC8B393 },
        { "lightBrand20", 0x33C8B393, 0x33C8B393 },
        { "share0", 0xFFFFFFFF, 0xFFFFFFFF },
        { "share5", 0xFFF0F0F0, 0xFFF0F0F0 },
        { "indicatorBackground", 0xFFE9E9E9, 0xFF2C2C2E },
        { "loginBannerBackground", 0xFFF6F6F6, 0xFF000000 },
        { "switchActiveColor", 0xFF34C759, 0xFF34C759 },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(light.named(QString::fromLatin1(row.key)).value(), row.light) << row.key;
        EXPECT_EQ(dark.named(QString::fromLatin1(row.key)).value(), row.dark) << row.key;
    }
    // As many as there are rows above: a colour added to the extension without a row fails here.
    EXPECT_EQ(light.extension->size(), 7);
    // The named getters must give the same colours as the string keys.
    EXPECT_EQ(dark.indicatorBackground().value(), 0xFF2C2C2Eu);
    EXPECT_EQ(dark.lightBrand20().value(), 0x33C8B393u);
    EXPECT_EQ(light.switchActiveColor().value(), 0xFF34C759u);
    // Black at 40% (0x66 is 102 of 255) in both themes; it has no row among the keys above.
    EXPECT_EQ(light.shareSheetBarrierColor().value(), 0x66000000u);
    EXPECT_EQ(dark.shareSheetBarrierColor().value(), 0x66000000u);
}

TEST_F(ThemeTest, PrimarySwatchIsOpaqueAndStopsAtZero)
{
    // The alpha of 0x80 is given on purpose: the primary must come out opaque.
    const WColorSwatch swatch = AppTheme::getPrimarySwatch(0x80EBA907);
    EXPECT_EQ(swatch.primary.value(), 0xFFEBA907u);
    EXPECT_EQ(swatch.shades.size(), 10);
    EXPECT_EQ(swatch[50].value(), 0xFF000000u);
    EXPECT_EQ(swatch[100].value(), 0xFFD29000u) << "0xEB-25, 0xA9-25, 0x07 stops at 0";
    // 73 less than the primary: red 235 to 162, green 169 to 96, while blue has long stopped at 0.
    EXPECT_EQ(swatch[300].value(), 0xFFA26000u);
    // 225 less: red 235 to 10, and green, at 169, stops at 0 instead of wrapping round to a high
    // value.
    EXPECT_EQ(swatch[900].value(), 0xFF0A0000u);

    AppTheme::instance().init(true);
    const WColorTheme& light = AppTheme::instance().lightTheme()->colorTheme();
    // The theme's swatch must come from its own primary, and the platform data must carry the same
    // one.
    EXPECT_EQ(light.primarySwatch, AppTheme::getPrimarySwatch(light.primary));
    EXPECT_EQ(AppTheme::instance().lightTheme()->themeData().primarySwatch, light.primarySwatch);
}

TEST_F(ThemeTest, RadiiDurationsShadowsAndGradients)
{
    // Set before init(), since the radii are scaled when their records are built.
    WScreenUtil::instance().setScreenSize({ 1000, 800 }); // scales 0.78125 wide, 1.0 high
    AppTheme::instance().init(true);
    for (const auto& theme : { AppTheme::instance().lightTheme(), AppTheme::instance().darkTheme() }) {
        // Radii follow the width scale alone: 6 becomes 4.6875 and 12 becomes 9.375.
        EXPECT_DOUBLE_EQ(theme->radius().small.radius, 6 * 0.78125);
        EXPECT_DOUBLE_EQ(theme->radius().large.radius, 12 * 0.78125);
        // Not scaled: just a number larger than any real corner needs.
        EXPECT_DOUBLE_EQ(theme->radius().full.radius, 99999);
        EXPECT_TRUE(theme->radius().extension->isEmpty());

        EXPECT_EQ(theme->duration().normal.count(), 400);
        EXPECT_EQ(theme->duration().extension->value(QStringLiteral("iosKeyboard")).count(), 500);

        const WShadow& shadow = theme->shadow();
        // Each layer is a colour, an offset and a blur, and the lists are compared in order.
        EXPECT_EQ(shadow.dropShadow1, (WShadowList { { 0x0C000000, { 0, 0 }, 20 }, { 0x0A000000, { 0, 4 }, 10 } }));
        EXPECT_EQ(shadow.dropShadow2, (WShadowList { { 0x07000000, { 0, 0 }, 20 } }));
        EXPECT_EQ(shadow.primary, (WShadowList { { 0xFFE7CAA0, { 0, 5 }, 14 } }));
        EXPECT_EQ(shadow.normal, (WShadowList { { 0x3F000000, { 0, 1 }, 2 } }));
        // The two layers of dropShadow1 the other way round, so the lists are not interchangeable
        // here.
        EXPECT_EQ(shadow.card(), (WShadowList { { 0x0A000000, { 0, 4 }, 10 }, { 0x0C000000, { 0, 0 }, 20 } }));
    }
    const WLinearGradient& light = AppTheme::instance().lightTheme()->gradient().primary;
    EXPECT_EQ(light.colors, (std::vector<WColor> { 0xFF000000, 0xFF3E3E3E }));
    EXPECT_EQ(light.begin, QPointF(0.5, 0.07));
    EXPECT_EQ(light.end, QPointF(0.5, 1.04));
    const WLinearGradient& dark = AppTheme::instance().darkTheme()->gradient().primary;
    EXPECT_EQ(dark.colors, (std::vector<WColor> { 0xFFFFFFFF, 0xE6FFFFFF }));
    EXPECT_EQ(dark.begin, QPointF(0.5, 0.0));
    EXPECT_EQ(dark.end, QPointF(0.5, 1.0));

    const QLinearGradient painted = light.toQGradient(QRectF(0, 0, 100, 200));
    // Gradient points count from the centre of the rectangle, with -1 and 1 at its edges. In 100
    // by 200, x is 50 + 0.5 * 50 = 75 and y is 100 + 0.07 * 100 = 107. The end, 100 + 1.04 * 100 =
    // 204, lies a little below the bottom edge.
    EXPECT_EQ(painted.start(), QPointF(75, 107));
    EXPECT_EQ(painted.finalStop(), QPointF(75, 204));
}

TEST_F(ThemeTest, InitBuildsNewThemesButKeepsShadowAndRadiusRecords)
{
    AppTheme& appTheme = AppTheme::instance();
    appTheme.init(true);
    // Holding the first themes keeps them alive through the second init(), so a new theme can't
    // land on an old address and the pointer comparisons below mean something.
    const auto firstLight = appTheme.lightTheme();
    const auto firstDark = appTheme.darkTheme();
    // A later scale change does not touch the kept radius records.
    WScreenUtil::instance().setScreenSize({ 640, 400 });
    appTheme.init(false);
    EXPECT_NE(appTheme.lightTheme().get(), firstLight.get());
    EXPECT_NE(appTheme.darkTheme().get(), firstDark.get());
    // Addresses are compared, not values: the new theme must refer to the very same record, where
    // an equal copy would not do.
    EXPECT_EQ(&appTheme.lightTheme()->shadow(), &firstLight->shadow());
    EXPECT_EQ(&appTheme.lightTheme()->radius(), &firstLight->radius());
    EXPECT_EQ(&appTheme.darkTheme()->shadow(), &firstDark->shadow());
    EXPECT_EQ(&appTheme.darkTheme()->radius(), &firstDark->radius());
    EXPECT_NE(&appTheme.lightTheme()->shadow(), &appTheme.darkTheme()->shadow()) << "one record per theme";
    // 640 is half the width at which the scale is 1, so a radius built anew would be 3, not 6.
    EXPECT_DOUBLE_EQ(appTheme.lightTheme()->radius().small.radius, 6);
    // Colours, unlike shadows and radii, are built again each time.
    EXPECT_NE(&appTheme.lightTheme()->colorTheme(), &firstLight->colorTheme());
}

// Runs without init(), so each getter must throw an error that names the theme it lacks.
TEST_F(ThemeTest, GettersFailBeforeInit)
{
    // Passes only when the call throws a WException of the right type whose message contains the
    // field. A call that returns is reported as a failure, as otherwise the test would pass
    // without checking anything.
    auto expectNamed = [](const std::function<void()>& call, const QString& field) {
        try {
            call();
            ADD_FAILURE() << "expected a failure naming " << field.toStdString();
        } catch (const WException& e) {
            EXPECT_EQ(e.type, QStringLiteral("not_initialized"));
            EXPECT_TRUE(e.message.contains(field)) << e.message.toStdString();
        }
    };
    expectNamed([] { AppTheme::instance().lightTheme(); }, QStringLiteral("_lightTheme"));
    expectNamed([] { AppTheme::instance().darkTheme(); }, QStringLiteral("_darkTheme"));
    // The getters that don't name a theme fail on the light one, as no mode has been chosen.
    expectNamed([] { AppTheme::instance().getColorTheme(); }, QStringLiteral("_lightTheme"));
    expectNamed([] { AppTheme::instance().duration(); }, QStringLiteral("_lightTheme"));
}

TEST_F(ThemeTest, CardThemeAndSettingsFooter)
{
    AppTheme::instance().init(true);
    for (const auto& theme : { AppTheme::instance().lightTheme(), AppTheme::instance().darkTheme() }) {
        const WColorTheme& c = theme->colorTheme();
        const WTextTheme& t = theme->textTheme();
        const WCardTheme& card = theme->cardTheme();
        // White in the dark theme too: the card does not follow the theme's background.
        EXPECT_EQ(card.backgroundColor.value(), 0xFFFFFFFFu);
        // Takes the theme's own small radius, and so its scaling.
        EXPECT_EQ(card.borderRadius, theme->radius().small);
        EXPECT_EQ(card.primaryColor, c.primary);
        EXPECT_EQ(card.dividerColor, c.neutral1.withOpacity(0.4));
        EXPECT_EQ(card.titleStyle, t.titleLargeHighlight());
        // The content style is checked by colour and size alone; the title and footer styles are
        // compared whole.
        EXPECT_EQ(card.contentStyle.color, c.text.withOpacity(0.8));
        EXPECT_EQ(card.contentStyle.fontSize, t.mainbodyMedium.fontSize);
        EXPECT_EQ(card.footerStyle, wWithOpacity(t.textMedium, 0.4));
        EXPECT_EQ(card.shadows, (WShadowList { { 0x3F000000, { 0, 1 }, 2 } }));
        EXPECT_TRUE(card.extension->isEmpty());

        const WSettingFooterTheme& footer = theme->settingFooterTheme();
        EXPECT_EQ(footer.borderColor, c.neutral1.withOpacity(0.2));
        EXPECT_EQ(footer.logoutStyle, wWithOpacity(t.buttonMedium, 0.4));
        EXPECT_EQ(footer.contactStyle.fontFamily, QStringLiteral("Mulish"));
        EXPECT_EQ(footer.contactStyle.fontSize, 13.0);
        EXPECT_EQ(footer.contactStyle.fontWeight, 400);
        EXPECT_EQ(footer.linkStyle.fontSize, 10.0);
        EXPECT_EQ(footer.linkStyle.decoration, WTextDecoration::underline);
        // The underline has the colour of the link's text, opacity included.
        EXPECT_EQ(footer.linkStyle.decorationColor, footer.linkStyle.color);
    }
    // neutral1 is black in the light theme and white in the dark one; at 0.2 the alpha is 0.2 *
    // 255 = 51, or 0x33.
    EXPECT_EQ(AppTheme::instance().lightTheme()->settingFooterTheme().borderColor.value(), 0x33000000u);
    EXPECT_EQ(AppTheme::instance().darkTheme()->settingFooterTheme().borderColor.value(), 0x33FFFFFFu);
    // An opacity of 0.4 gives 0.4 * 255 = 102, or 0x66. The light contact text is a dark grey, not
    // the theme's black.
    EXPECT_EQ(AppTheme::instance().lightTheme()->settingFooterTheme().contactStyle.color->value(), 0x661F1F1Fu);
    EXPECT_EQ(AppTheme::instance().darkTheme()->settingFooterTheme().linkStyle.color->value(), 0x66FFFFFFu);
}

TEST_F(ThemeTest, PlatformThemeData)
{
    AppTheme::instance().init(true);
    const WThemeData& light = AppTheme::instance().lightTheme()->themeData();
    const WThemeData& dark = AppTheme::instance().darkTheme()->themeData();
    const WColorTheme& lc = AppTheme::instance().lightTheme()->colorTheme();
    const WColorTheme& dc = AppTheme::instance().darkTheme()->colorTheme();

    // Backgrounds come from the colour theme; the dialog's from `dialog`.
    EXPECT_EQ(dark.scaffoldBackgroundColor.value(), 0xFF000000u);
    EXPECT_EQ(dark.colorScheme.background, dc.background);
    EXPECT_EQ(dark.appBarBackgroundColor, dc.background);
    // Background and dialog are both black in the dark theme, so equal values alone can't tell
    // here which of the two was used.
    EXPECT_EQ(dark.dialogTheme.backgroundColor, dc.dialog);
    EXPECT_EQ(light.colorScheme.error, WColors::systemRed);
    EXPECT_EQ(light.colorScheme.outline, WColors::transparent);
    EXPECT_EQ(light.splashColor, WColors::transparent);
    EXPECT_EQ(light.dividerTheme.color, lc.divider);
    // One unit scaled by the screen height, so the expected value is computed and not written out.
    EXPECT_DOUBLE_EQ(light.dividerTheme.thickness, WScreenUtil::instance().h(1));
    EXPECT_EQ(light.textSelection.selectionColor, lc.brand.withOpacity(0.4));
    EXPECT_EQ(light.textTheme.labelLarge.color, lc.neutral9);
    EXPECT_EQ(light.textTheme.labelMedium.fontSize, 12.0);
    EXPECT_EQ(light.textTheme.bodyMedium.color, lc.text);

    // Only the first state counts.
    using S = WWidgetState;
    EXPECT_EQ(light.checkboxTheme.fillColor({ S::selected, S::hovered }), lc.brand);
    // Hovered stands first, so the box stays unfilled although it is selected as well.
    EXPECT_EQ(light.checkboxTheme.fillColor({ S::hovered, S::selected }), WColors::transparent);
    EXPECT_EQ(light.checkboxTheme.checkColor({ S::selected }), lc.neutral9);
    // A colour of its own, not the brand colour that fills the selected box.
    EXPECT_EQ(light.checkboxTheme.borderColor({ S::selected }).value(), 0xFFB4892Eu);
    // With no state at all the resolver must still answer, with the plain border.
    EXPECT_EQ(light.checkboxTheme.borderColor({}), lc.neutral1.withOpacity(0.4));
    EXPECT_DOUBLE_EQ(light.checkboxTheme.borderWidth, 1.5);
    EXPECT_EQ(dark.iconButtonTheme.foregroundColor({ S::pressed }), dc.icon.withOpacity(0.5));
    // Pressed comes second and is passed over: the icon keeps its full colour instead of the half
    // opacity above.
    EXPECT_EQ(dark.iconButtonTheme.foregroundColor({ S::hovered, S::pressed }), dc.icon);
    EXPECT_EQ(dark.elevatedButtonTheme.backgroundColor, dc.primary);
    EXPECT_EQ(dark.elevatedButtonTheme.foregroundColor({ S::pressed }), dc.text.withOpacity(0.5));
    EXPECT_DOUBLE_EQ(light.buttonTheme.minWidth, 88);
    EXPECT_DOUBLE_EQ(light.buttonTheme.height, 36);
    EXPECT_TRUE(light.inputDecorationTheme.isDense);
    EXPECT_FALSE(light.inputDecorationTheme.hasBorder);

    // Only the light theme names a default family.
    EXPECT_EQ(light.fontFamily, QStringLiteral("Inter"));
    // The fallback list begins with the family itself and ends with the generic one, which any
    // system can resolve.
    EXPECT_EQ(light.fontFamilyFallback.first(), QStringLiteral("Inter"));
    EXPECT_EQ(light.fontFamilyFallback.last(), QStringLiteral("sans-serif"));
    EXPECT_FALSE(dark.fontFamily.has_value());
    EXPECT_TRUE(dark.fontFamilyFallback.isEmpty());

    // The palette carries the theme over to plain Qt widgets: black behind white text, as in the
    // dark background and text colours.
    const QPalette palette = dark.toPalette();
    EXPECT_EQ(palette.color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(palette.color(QPalette::WindowText), QColor(Qt::white));
}
