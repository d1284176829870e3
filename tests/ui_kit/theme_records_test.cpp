/*
 * Checks the value types behind a theme: colours with a light and a dark variant, the colour
 * record with its partial copies and named lookups, text styles, and the step from a design font
 * family to an installed one. The colour record tests build their input with sampleColorTheme(),
 * and allColors() flattens a record to a list so that two can be compared in one go. Colours are
 * compared as ARGB numbers with the alpha in the top byte. Text styles meet the font provider in
 * toFont(), which depends on the DPI set just before it through a static call.
 */
#include "theme_fixture.h"

#include "kit/theme/w_color_theme.h"
#include "kit/theme/w_text_style.h"
#include "kit/w_exception.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each base colour gets its own number, so a field that is swapped or overwritten shows up in a
// comparison. Success, warning, info, error, gold, brown and green are not given here; the record
// supplies them itself. The extension map holds one name, share0, which makes other named lookups
// fail on purpose.
WColorTheme sampleColorTheme()
{
    // Designated initialisers must follow the order in which Values declares its members, so a new
    // field has to be slotted in at its declared place.
    return WColorTheme(WColorTheme::Values {
        .extension = makeExtension<WColor>({ { QStringLiteral("share0"), 0xFFFFFFFF } }),
        .background = 0xFF000001,
        .popupBackground = 0xFF000002,
        .popupDivider = 0xFF000003,
        .hintText = 0xFF000004,
        .emptyDescription = 0xFF000005,
        .divider = 0xFF000006,
        .dialog = 0xFF000007,
        .sheet = 0xFF000008,
        .text = 0xFF000009,
        .icon = 0xFF00000A,
        .primary = 0xFF00000B,
        .primarySwatch = {},
        .brandDark = 0xFF00000C,
        .brand = 0xFF00000D,
        .blue = 0xFF00000E,
        .orange = 0xFF00000F,
        .purple = 0xFF000010,
        .red = 0xFF000011,
        .mask = 0xFF000012,
        .pageBackground = 0xFF000013,
        .neutral1 = 0xFF000021,
        .neutral2 = 0xFF000022,
        .neutral3 = 0xFF000023,
        .neutral4 = 0xFF000024,
        .neutral5 = 0xFF000025,
        .neutral6 = 0xFF000026,
        .neutral7 = 0xFF000027,
        .neutral8 = 0xFF000028,
        .neutral9 = 0xFF000029,
    });
}

// Every colour field of the record, for comparing two records field by field.
QList<WColor> allColors(const WColorTheme& t)
{
    // The position in this list matters: the copyWith test patches index 8 and expects to hit
    // text. The swatch and the extension map are not colours of this list and are compared
    // separately.
    return { t.background, t.popupBackground, t.popupDivider, t.hintText, t.emptyDescription, t.divider, t.dialog,
        t.sheet, t.text, t.icon, t.primary, t.success, t.warning, t.info, t.error, t.brandDark, t.gold, t.brand,
        t.brown, t.blue, t.orange, t.green, t.purple, t.red, t.mask, t.pageBackground, t.neutral1, t.neutral2,
        t.neutral3, t.neutral4, t.neutral5, t.neutral6, t.neutral7, t.neutral8, t.neutral9 };
}

} // namespace

TEST(WColorTest, OpacityReplacesAlphaRoundingHalvesUp)
{
    struct Case {
        quint32 color;
        double opacity;
        quint32 expected;
    };
    // The new alpha is the opacity times 255, with halves going up: 0.5 gives 127.5 and so 128
    // (0x80), 0.1 gives 25.5 and so 26 (0x1A), 0.9 gives 229.5 and so 230 (0xE6). The old alpha is
    // replaced, not multiplied: 0x12 at opacity 1.0 becomes 0xFF.
    const Case cases[] = {
        { 0xFF000000, 0.4, 0x66000000 },
        { 0x00000000, 0.5, 0x80000000 },
        { 0xFF000000, 0.1, 0x1A000000 },
        { 0xFFFFFFFF, 0.9, 0xE6FFFFFF },
        { 0x12345678, 1.0, 0xFF345678 },
        { 0xFF123456, 0.0, 0x00123456 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wWithOpacity(WColor(c.color), c.opacity).value(), c.expected) << c.color << " at " << c.opacity;
}

TEST(WColorTest, DynamicColoursReadLightUntilResolved)
{
    // The argument of resolve() says whether the theme is light: false picks the dark variant,
    // true the one that value() reads without resolving.
    EXPECT_EQ(WColors::systemGreen.value(), 0xFF34C759u);
    EXPECT_EQ(WColors::systemGreen.resolve(false).value(), 0xFF30D158u);
    EXPECT_EQ(WColors::systemBlue.resolve(false).value(), 0xFF0A84FFu);
    EXPECT_EQ(WColors::systemRed.resolve(false).value(), 0xFFFF453Au);
    EXPECT_EQ(WColors::systemRed.resolve(true).value(), 0xFFFF3B30u);
    // Opacity applies to both variants.
    EXPECT_EQ(WColors::systemRed.withOpacity(0.5).resolve(false).value(), 0x80FF453Au);
    // A plain colour has no dark variant, so resolving it gives the same number back.
    EXPECT_EQ(WColor(0xFF123456).resolve(false).value(), 0xFF123456u);
}

TEST(WColorThemeTest, FixedFieldsAreTheRecordsOwn)
{
    const WColorTheme theme = sampleColorTheme();
    // The sample never mentions these fields, so what is read here comes from the record and not
    // from the caller.
    EXPECT_EQ(theme.success, WColors::systemGreen);
    EXPECT_EQ(theme.info, WColors::systemBlue);
    EXPECT_EQ(theme.error, WColors::systemRed);
    EXPECT_EQ(theme.warning.value(), 0xFFFFBF29u);
    EXPECT_EQ(theme.gold.value(), 0xFFEBA907u);
    EXPECT_EQ(theme.brown.value(), 0xFF723C1Du);
    EXPECT_EQ(theme.green.value(), 0xFF34C759u);
}

TEST(WColorThemeTest, CopyWithChangesOnlyWhatItNames)
{
    const WColorTheme original = sampleColorTheme();
    const WColorTheme copy = original.copyWith({ .text = 0xFFABCDEF });

    EXPECT_EQ(copy.text.value(), 0xFFABCDEFu);
    QList<WColor> expected = allColors(original);
    // The original's list with one slot patched is the whole expectation, so a copy that touched a
    // second colour would fail too.
    expected[8] = 0xFFABCDEF; // text
    EXPECT_EQ(allColors(copy), expected);
    EXPECT_EQ(copy.primarySwatch, original.primarySwatch);
    // The pointers are compared, not the contents: an equal but duplicated map would fail.
    EXPECT_EQ(copy.extension.get(), original.extension.get()) << "copies share the extension map";

    // Several fields at once, the swatch among them; fields left out of the braces count as unset
    // and keep the original's value.
    const WColorTheme many = original.copyWith(
        { .background = 0xFF111111, .primarySwatch = WColorSwatch { 0xFF333333, {} }, .sheet = 0xFF222222 });
    EXPECT_EQ(many.background.value(), 0xFF111111u);
    EXPECT_EQ(many.sheet.value(), 0xFF222222u);
    EXPECT_EQ(many.primarySwatch.primary.value(), 0xFF333333u);
    EXPECT_EQ(many.pageBackground, original.pageBackground);
    EXPECT_EQ(many.dialog, original.dialog);
}

TEST(WColorThemeTest, NamedColoursFailWhenMissing)
{
    const WColorTheme theme = sampleColorTheme();
    EXPECT_EQ(theme.share0().value(), 0xFFFFFFFFu);
    try {
        // This name is not in the sample's extension map. FAIL() returns from the test, so
        // reaching the line after the call cannot be mistaken for the expected exception.
        theme.loginBannerBackground();
        FAIL() << "a missing entry must fail";
    } catch (const WException& e) {
        EXPECT_EQ(e.type, QStringLiteral("null_value"));
        EXPECT_TRUE(e.message.contains(QStringLiteral("loginBannerBackground")));
    }
    // The map has no such entry, so a lookup would have thrown as above. 0x66 is 102, which is 40%
    // of 255.
    EXPECT_EQ(theme.shareSheetBarrierColor().value(), 0x66000000u) << "computed, not looked up";
}

TEST(WTextStyleTest, OpacityAppliesToColourAndDecorationColour)
{
    WTextStyle coloured;
    coloured.color = 0xFF000000;
    WTextStyle result = wWithOpacity(coloured, 0.4);
    EXPECT_EQ(result.color->value(), 0x66000000u);
    EXPECT_EQ(result.decorationColor->value(), 0x66000000u) << "the colour stands in for a missing decoration colour";

    // Once a decoration colour is set it gets the opacity itself, and the text colour no longer
    // stands in for it.
    coloured.decorationColor = 0xFF0000FF;
    result = wWithOpacity(coloured, 0.5);
    EXPECT_EQ(result.decorationColor->value(), 0x800000FFu);

    const WTextStyle plain;
    EXPECT_EQ(wWithOpacity(plain, 0.5), plain) << "no colour stays no colour";
    // The optional overload hands an absent style back as absent and treats a present one like the
    // plain overload.
    EXPECT_FALSE(wWithOpacity(std::optional<WTextStyle>(), 0.5).has_value());
    EXPECT_EQ(wWithOpacity(std::optional<WTextStyle>(coloured), 0.5)->color->value(), 0x80000000u);
}

TEST(WTextStyleTest, HintAndDecorationStyles)
{
    WTextStyle black;
    black.color = 0xFF000000;
    // A hint is the style's own colour at half opacity, 0x80; a style without a colour gets a
    // fixed grey instead.
    EXPECT_EQ(toHintStyle(black).color->value(), 0x80000000u);
    EXPECT_EQ(toHintStyle(WTextStyle()).color->value(), 0xFFBDBDBDu);

    WTextStyle grey;
    grey.color = 0xFF9B9EA0;
    const WTextStyle underlined = setDecoration(grey, WTextDecoration::underline);
    EXPECT_EQ(underlined.decoration, WTextDecoration::underline);
    EXPECT_EQ(underlined.decorationColor->value(), 0xFF9B9EA0u);
    // An explicit decoration colour wins over the text colour, which served as the fallback just
    // above.
    grey.decorationColor = 0xFF112233;
    EXPECT_EQ(setDecoration(grey, WTextDecoration::lineThrough).decorationColor->value(), 0xFF112233u);
}

TEST(WTextStyleTest, CopyWithAndMergeKeepUnsetProperties)
{
    WTextStyle base;
    base.fontFamily = QStringLiteral("Inter");
    base.fontWeight = 500;
    base.letterSpacing = -0.112;
    const WTextStyle sized = base.copyWith({ .fontSize = 13, .height = 1.3 });
    EXPECT_EQ(sized.fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(sized.letterSpacing, -0.112);
    EXPECT_EQ(sized.fontSize, 13.0);

    WTextStyle around;
    around.color = 0xFF00FF00;
    around.fontSize = 20;
    // In merge() the argument's set properties win and the receiver fills the gaps: size 13
    // replaces 20, while the green stays because sized has no colour.
    const WTextStyle merged = around.merge(sized);
    EXPECT_EQ(merged.color->value(), 0xFF00FF00u) << "a style without colour takes the surrounding one";
    EXPECT_EQ(merged.fontSize, 13.0);
}

TEST_F(ThemeTest, TextStyleFontUsesInstalledStandInsAtPinnedDpi)
{
    WTextStyle style;
    style.fontFamily = QStringLiteral(".SF Pro Text");
    style.fontFamilyFallback = { QStringLiteral("PingFang SC"), QStringLiteral("Kanit") };
    style.fontSize = 13.5;
    style.fontWeight = 600;
    style.letterSpacing = -0.41;
    style.decoration = WTextDecoration::underline;

    // At 72 DPI a point is as large as a pixel, so the design size of 13.5 arrives unchanged as
    // the point size.
    WFontProvider::setFontDpi(72);
    const QFont font = style.toFont();
    EXPECT_EQ(font.families().value(0), QStringLiteral("Inter"));
    EXPECT_TRUE(font.families().contains(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_FALSE(font.families().contains(QStringLiteral("Kanit"))) << "families not installed are left out";
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 13.5);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    // -0.41 is about -26.24 steps of 1/64; the nearest step is -0.40625, well inside the tolerance
    // of one step.
    EXPECT_NEAR(font.letterSpacing(), -0.41, 1.0 / 64); // kept in 1/64 steps
    EXPECT_TRUE(font.underline());

    // The font has to be asked for again, since the DPI goes in when toFont() runs: 13.5 * 72 / 96
    // is 10.125 points for the same pixel size.
    WFontProvider::setFontDpi(96);
    EXPECT_DOUBLE_EQ(style.toFont().pointSizeF(), 13.5 * 72.0 / 96.0);
}

TEST(WFontProviderTest, MapsDesignFamiliesToInstalledOnes)
{
    const struct {
        const char* design;
        const char* installed;
    } cases[] = {
        { "Inter", "Inter" },
        { ".SF Pro Text", "Inter" },
        { "Inter_semibold", "Inter" },
        { "PingFang SC", "Noto Sans CJK SC" },
        { "PingFang TC", "Noto Sans CJK TC" },
        { "PingFang HK", "Noto Sans CJK HK" },
        { "Noto Sans JP", "Noto Sans CJK JP" },
        { "Noto Sans KR", "Noto Sans CJK KR" },
        { "Noto Sans HK", "Noto Sans CJK HK" },
        { "Hiragino Sans", "Noto Sans CJK JP" },
    };
    for (const auto& c : cases) {
        const QStringList families = WFontProvider::resolveFamilies(QString::fromLatin1(c.design), {});
        // value(0) gives an empty string for an empty list, so a family that resolves to nothing
        // fails the comparison instead of reading out of range.
        EXPECT_EQ(families.value(0), QString::fromLatin1(c.installed)) << c.design;
    }
    // Until the app's Merriweather files are present a serif stands in.
    const QStringList serif = WFontProvider::resolveFamilies(QStringLiteral("Merriweather"), {});
    // first() must not be called on an empty list, hence the assertion that ends the test here.
    ASSERT_FALSE(serif.isEmpty());
    EXPECT_TRUE(serif.first() == QStringLiteral("Merriweather") || serif.first() == QStringLiteral("DejaVu Serif"));
}

TEST(WFontProviderTest, LoadsShippedFontFilesAndSkipsBrokenOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(source))
        GTEST_SKIP() << "no sample font file on this system";
    ASSERT_TRUE(QFile::copy(source, dir.filePath(QStringLiteral("sample.ttf"))));
    QFile broken(dir.filePath(QStringLiteral("broken.woff2")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    // Closing flushes the buffered bytes, so the loader finds the bad content on disk and not an
    // empty file.
    broken.close();

    // The result counts the files that loaded: the copied font counts, the broken one is passed
    // over without stopping the scan, and a folder that does not exist gives 0.
    EXPECT_EQ(WFontProvider::loadFontsFrom(dir.path()), 1);
    EXPECT_EQ(WFontProvider::loadFontsFrom(dir.filePath(QStringLiteral("missing"))), 0);
}
