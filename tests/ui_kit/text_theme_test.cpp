/*
 * Checks which font family, weight, size, height, letter spacing and colour the text styles get
 * under various interface languages, and how language tags are classified. A test sets the
 * language tag first and then builds the themes with AppTheme::init, because the language is read
 * while a text theme is built and a later change leaves that theme as it was. Styles are then read
 * through lightText, or from getTextTheme directly where no app theme is needed. Tag and themes
 * are process-wide, so the ThemeTest fixture resets them around each of its tests.
 */
#include "theme_fixture.h"

#include "kit/theme/app_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_ui_language.h"

namespace {

// The order matters: five plain weights from regular to extraBold, then the same five as system
// styles. The Japanese test pairs it by index with a list of weights, so index 7 is semiBoldSystem
// and must weigh 600. The pointers refer into t, which has to outlive the vector.
std::vector<const WTextStyle*> baseStyles(const WTextTheme& t)
{
    return { &t.regular, &t.medium, &t.semiBold, &t.bold, &t.extraBold, &t.regularSystem, &t.mediumSystem,
        &t.semiBoldSystem, &t.boldSystem, &t.extraBoldSystem };
}

// Puts the ten base styles at 0 to 9, nineteen further fields at 10 to 28 and the extension's
// entries from 29 on, so an index printed by the light and dark comparison is found by counting in
// this order. A new field of WTextTheme has to be added here too, or that comparison skips it.
std::vector<const WTextStyle*> allStyles(const WTextTheme& t)
{
    std::vector<const WTextStyle*> styles = baseStyles(t);
    for (const WTextStyle* s :
        { &t.headingLarge, &t.headingMedium, &t.headingSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.base,
            &t.caption, &t.footnote, &t.mainbodyLarge, &t.mainbodyMedium, &t.mainbodySmall, &t.mainbodySmallSemiBold,
            &t.buttonLarge, &t.buttonMedium, &t.buttonSmall, &t.textLarge, &t.textMedium, &t.textSmall })
        styles.push_back(s);
    // Bound by reference because the stored address must be that of the theme's own style, not of
    // a loop copy that dies after each pass.
    for (const WTextStyle& s : *t.extension)
        styles.push_back(&s);
    return styles;
}

// Looks the light theme up on each call, so a test that runs init again reads the newly built
// theme and not a reference kept from before.
const WTextTheme& lightText()
{
    return AppTheme::instance().lightTheme()->textTheme();
}

} // namespace

TEST_F(ThemeTest, EnglishUsesInterSfProAndMerriweather)
{
    useLanguage(QStringLiteral("en-US"));
    AppTheme::instance().init(true);
    const WTextTheme& t = lightText();

    EXPECT_EQ(t.headingLarge.letterSpacing, -0.41);
    EXPECT_EQ(t.headingMedium.fontFamily, QStringLiteral("Merriweather"));
    EXPECT_EQ(t.headingMedium.fontWeight, 700);
    EXPECT_EQ(t.headingMedium.fontSize, 18.0);
    EXPECT_EQ(t.headingMedium.height, 1.3);
    EXPECT_TRUE(t.headingMedium.fontFamilyFallback.isEmpty());

    EXPECT_EQ(t.regular.fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(t.medium.letterSpacing, -0.112);
    EXPECT_EQ(t.semiBold.letterSpacing, -0.112);
    // Unset is not the same as 0. A style derived from bold has a spacing only if it gives one
    // itself, as titleLargeHighlight2 does with -0.18 below.
    EXPECT_FALSE(t.bold.letterSpacing.has_value());
    EXPECT_TRUE(t.regular.fontFamilyFallback.isEmpty()) << "provided families carry no fallback list";
    EXPECT_EQ(t.boldSystem.fontFamily, QStringLiteral(".SF Pro Text"));
    EXPECT_EQ(t.boldSystem.fontFamilyFallback, systemFontFallback());
    EXPECT_EQ(systemFontFallback().size(), 19);

    // Sized styles keep the base's spacing where none is given.
    EXPECT_EQ(t.titleLarge.letterSpacing, -0.112);
    EXPECT_EQ(t.titleLarge.fontSize, 13.5);
    EXPECT_EQ(t.mainbodyLarge.letterSpacing, -0.15);
    EXPECT_EQ(t.mainbodyLarge.height, 1.5);
    EXPECT_EQ(t.textMedium.letterSpacing, -0.12);
    EXPECT_EQ(t.textSmall.height, 1.4);
    EXPECT_EQ(t.base, WTextStyle());
    EXPECT_EQ(t.titleLargeHighlight2().letterSpacing, -0.18);
    // These heights are quotients, 22/17 being about 1.294, so they are compared within rounding
    // error and not exactly like the plain literals above.
    EXPECT_DOUBLE_EQ(*t.defaultRegularBody().height, 22.0 / 17.0);
    EXPECT_DOUBLE_EQ(*t.defaultRegularFootnote().height, 18.0 / 13.0);
}

TEST_F(ThemeTest, ChineseUsesPingFangAndNoNegativeSpacing)
{
    useLanguage(QStringLiteral("zh-CN"));
    AppTheme::instance().init(true);
    const WTextTheme& t = lightText();

    EXPECT_EQ(t.headingLarge.letterSpacing, -0.14);
    // Compares the whole style, so whatever copyWith takes over from semiBoldSystem counts too,
    // not just the three fields given. The next two checks pin family and weight as fixed values,
    // since an error in semiBoldSystem would change both sides here alike.
    EXPECT_EQ(t.headingMedium, t.semiBoldSystem.copyWith({ .fontSize = 18, .height = 1.3, .color = 0xFF000000 }));
    EXPECT_EQ(t.headingMedium.fontFamily, QStringLiteral("PingFang SC"));
    EXPECT_EQ(t.headingMedium.fontWeight, 600);

    EXPECT_EQ(t.regular.fontFamily, QStringLiteral("PingFang SC"));
    EXPECT_EQ(t.semiBold.fontFamily, QStringLiteral("PingFang SC"));
    EXPECT_FALSE(t.medium.letterSpacing.has_value());
    // The switch of family is not uniform: bold and extraBold stay on Inter while regular and
    // semiBold move, and boldSystem moves while extraBoldSystem does not.
    EXPECT_EQ(t.bold.fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(t.extraBold.fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(t.boldSystem.fontFamily, QStringLiteral("PingFang SC"));
    EXPECT_EQ(t.extraBoldSystem.fontFamily, QStringLiteral(".SF Pro Text"));
    EXPECT_EQ(t.extraBoldSystem.fontWeight, 800);
    EXPECT_EQ(t.regular.fontFamilyFallback, systemFontFallback());

    // An empty optional does not equal 0.0, so the spacing must be set to zero and not merely left
    // out. English has -0.15 here.
    EXPECT_EQ(t.mainbodyLarge.letterSpacing, 0.0);
    EXPECT_EQ(t.mainBodyMediumHighlight().letterSpacing, 0.0);
}

// Builds a fresh text theme per language from a colour theme that sets just the text colour,
// without touching the app themes. The zh-HK row shows that family and spacing are chosen
// separately: it uses a Noto Sans family throughout, like Japanese and Korean, yet keeps the
// Chinese heading spacing of -0.14 where those two have -0.41.
TEST_F(ThemeTest, FamiliesPerCjkLanguage)
{
    const struct {
        const char* tag;
        const char* regular;
        const char* bold;
        const char* extraBoldSystem;
        double headingLargeSpacing;
    } cases[] = {
        { "zh-Hant", "PingFang TC", "Inter", ".SF Pro Text", -0.14 },
        { "zh-HK", "Noto Sans HK", "Noto Sans HK", "Noto Sans HK", -0.14 },
        { "ja", "Noto Sans JP", "Noto Sans JP", "Noto Sans JP", -0.41 },
        { "ko-KR", "Noto Sans KR", "Noto Sans KR", "Noto Sans KR", -0.41 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        useLanguage(QString::fromLatin1(c.tag));
        const WTextTheme t = getTextTheme(WColorTheme(WColorTheme::Values { .text = 0xFF000000 }));
        EXPECT_EQ(t.regular.fontFamily, QString::fromLatin1(c.regular));
        EXPECT_EQ(t.bold.fontFamily, QString::fromLatin1(c.bold));
        EXPECT_EQ(t.extraBoldSystem.fontFamily, QString::fromLatin1(c.extraBoldSystem));
        EXPECT_EQ(t.headingLarge.letterSpacing, c.headingLargeSpacing);
        EXPECT_NE(t.headingMedium.fontFamily, QStringLiteral("Merriweather"));
    }
}

TEST_F(ThemeTest, JapaneseKeepsNegativeSpacingOnNotoSansJp)
{
    useLanguage(QStringLiteral("ja-JP"));
    AppTheme::instance().init(true);
    const WTextTheme& t = lightText();
    EXPECT_EQ(t.mainbodyLarge.letterSpacing, -0.15);
    const int weights[] = { 400, 500, 600, 700, 800, 400, 500, 600, 700, 800 };
    const auto bases = baseStyles(t);
    for (size_t i = 0; i < bases.size(); ++i) {
        EXPECT_EQ(bases[i]->fontFamily, QStringLiteral("Noto Sans JP")) << i;
        EXPECT_EQ(bases[i]->fontWeight, weights[i]) << i;
        EXPECT_TRUE(bases[i]->fontFamilyFallback.isEmpty()) << i;
        // The bases have no spacing in Japanese, so the -0.15 of mainbodyLarge above has to come
        // from that style itself.
        EXPECT_FALSE(bases[i]->letterSpacing.has_value()) << i;
        EXPECT_FALSE(bases[i]->fontSize.has_value()) << "base styles are unsized";
        EXPECT_FALSE(bases[i]->color.has_value()) << "base styles have no colour";
    }
}

TEST_F(ThemeTest, NamedStylesTable)
{
    AppTheme::instance().init(true);
    const WTextTheme& t = lightText();
    // The base pointer supplies just the expected family and weight; size, height and spacing are
    // written out. No language is set, so en-US applies: titleLargeHighlight expects -0.112, the
    // same as semiBold's own spacing, while titleLargeHighlight2 expects -0.18 although bold has
    // none. A nullopt means the style must have no spacing at all.
    const struct {
        const char* key;
        const WTextStyle* base;
        double size;
        double height;
        std::optional<double> spacing;
    } rows[] = {
        { "headingSmallHighlight", &t.mediumSystem, 15, 1.3, std::nullopt },
        { "titleLargeHighlight", &t.semiBold, 13.5, 1.3, -0.112 },
        { "titleLargeHighlight2", &t.bold, 16, 1.3, -0.18 },
        { "mainBodyMediumHighlight", &t.semiBold, 14, 1.5, -0.14 },
        { "mainbodyMediumMedium", &t.medium, 12, 1.5, -0.14 },
        { "mainbodyLargeMedium", &t.medium, 13.5, 1.5, -0.15 },
        { "mainBodyLargeHighlight", &t.semiBold, 13.5, 1.4, -0.15 },
        { "titleMediumHighlight", &t.semiBold, 12, 1.3, -0.112 },
        { "buttonMediumHighlight", &t.medium, 10.5, 1.3, -0.112 },
        { "buttonMediumMedium", &t.medium, 10.5, 1.3, -0.112 },
        { "titleSmallMedium", &t.medium, 11.5, 1.3, -0.112 },
        { "titleLargeMedium", &t.medium, 13.5, 1.3, -0.112 },
        { "textSmallHighlight", &t.regular, 9.5, 1.3, std::nullopt },
        { "textMediumMedium", &t.medium, 10.5, 1.3, -0.112 },
        { "textLargeHighlight", &t.semiBold, 11.5, 1.3, -0.112 },
    };
    for (const auto& row : rows) {
        const WTextStyle& style = t.named(QString::fromLatin1(row.key));
        EXPECT_EQ(style.fontFamily, row.base->fontFamily) << row.key;
        EXPECT_EQ(style.fontWeight, row.base->fontWeight) << row.key;
        EXPECT_EQ(style.fontSize, row.size) << row.key;
        EXPECT_EQ(style.height, row.height) << row.key;
        EXPECT_EQ(style.letterSpacing, row.spacing) << row.key;
        EXPECT_EQ(style.color, WColor(0xFF000000)) << row.key;
    }
    // Guards the extension as a whole, since an entry the table does not name could otherwise be
    // added or lost unnoticed.
    EXPECT_EQ(t.extension->size(), 18);
    EXPECT_FALSE(t.mainbodySmallMedium().color.has_value()) << "takes the colour of the text around it";
    EXPECT_EQ(t.mainbodySmallMedium().fontSize, 11.5);
}

TEST_F(ThemeTest, LightAndDarkTextThemesDifferOnlyInColour)
{
    AppTheme::instance().init(true);
    const auto light = allStyles(AppTheme::instance().lightTheme()->textTheme());
    const auto dark = allStyles(AppTheme::instance().darkTheme()->textTheme());
    // Ends the test on a mismatch, because the loop indexes dark by the size of light.
    ASSERT_EQ(light.size(), dark.size());
    for (size_t i = 0; i < light.size(); ++i) {
        // Copies, so that clearing the colours below leaves the live themes alone.
        WTextStyle l = *light[i];
        WTextStyle d = *dark[i];
        // Some styles have no colour, t.base for one, and there is nothing to compare for them.
        if (l.color) {
            EXPECT_EQ(l.color->value(), 0xFF000000u) << i;
            EXPECT_EQ(d.color->value(), 0xFFFFFFFFu) << i;
        }
        l.color.reset();
        d.color.reset();
        EXPECT_EQ(l, d) << i;
    }
}

TEST_F(ThemeTest, ComputedStyles)
{
    AppTheme::instance().init(true);
    const WTextTheme& t = lightText();
    const WTextStyle large = t.textLargeMedium();
    EXPECT_EQ(large.fontWeight, 500);
    EXPECT_EQ(large.fontFamily, t.medium.fontFamily);
    EXPECT_EQ(large.fontSize, t.textLarge.fontSize);

    // Before the navigator exists the section title has no colour of its own.
    const WTextStyle before = t.settingsSectionTitle();
    EXPECT_FALSE(before.color.has_value());
    EXPECT_EQ(before.fontSize, 13.0);
    EXPECT_EQ(before.fontWeight, 600);

    WSystemAppearance appearance(false);
    WThemeModeSwitcher switcher(WThemeMode::light, nullptr, &appearance);
    // 0x66 is 102, which is 0.4 of 255: black at 40 percent.
    EXPECT_EQ(t.settingsSectionTitle().color->value(), 0x66000000u);
    switcher.setMode(WThemeMode::dark);
    // t is still the light theme's text theme, yet the colour turns white: it is worked out on
    // each call from the theme in force. 0x99 is 153, or 0.6 of 255.
    EXPECT_EQ(t.settingsSectionTitle().color->value(), 0x99FFFFFFu) << "white text at 0.6 of the dark theme";
}

TEST_F(ThemeTest, LanguageChangeTakesEffectOnNextInit)
{
    AppTheme::instance().init(true);
    EXPECT_EQ(lightText().headingMedium.fontFamily, QStringLiteral("Merriweather"));
    // A bare zh without a region ends up with the same heading family as zh-CN.
    useLanguage(QStringLiteral("zh"));
    EXPECT_EQ(lightText().headingMedium.fontFamily, QStringLiteral("Merriweather")) << "built themes stay as built";
    AppTheme::instance().init(true);
    EXPECT_EQ(lightText().headingMedium.fontFamily, QStringLiteral("PingFang SC"));
}

TEST(WUiLanguageTest, LanguageTests)
{
    // zh holds for each Chinese tag, while zhHK and zhHant narrow it and exclude each other here.
    // An underscore separates as well as a hyphen. alpha is false for the Chinese, Japanese and
    // Korean rows and true for the others.
    const struct {
        const char* tag;
        bool zh, zhHK, zhHant, ja, ko, zhLike, alpha;
    } cases[] = {
        { "en-US", false, false, false, false, false, false, true },
        { "zh-CN", true, false, false, false, false, true, false },
        { "zh_Hant", true, false, true, false, false, true, false },
        { "zh-HK", true, true, false, false, false, true, false },
        { "ja", false, false, false, true, false, false, false },
        { "ko-KR", false, false, false, false, true, false, false },
        { "iw-IL", false, false, false, false, false, false, true },
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromLatin1(c.tag);
        setStartInterfaceLanguageTagForTests(tag);
        // The tag comes back as it was set: zh_Hant keeps its underscore and iw-IL is not
        // rewritten, even though isX matches it as he.
        EXPECT_EQ(WUiLanguage::tag(), tag);
        EXPECT_EQ(WUiLanguage::isZh(), c.zh) << c.tag;
        EXPECT_EQ(WUiLanguage::isZhHK(), c.zhHK) << c.tag;
        EXPECT_EQ(WUiLanguage::isZhHant(), c.zhHant) << c.tag;
        EXPECT_EQ(WUiLanguage::isJp(), c.ja) << c.tag;
        EXPECT_EQ(WUiLanguage::isKo(), c.ko) << c.tag;
        EXPECT_EQ(WUiLanguage::isZhLike(), c.zhLike) << c.tag;
        EXPECT_EQ(WUiLanguage::isAlphaLanguage(), c.alpha) << c.tag;
    }
    setStartInterfaceLanguageTagForTests(QStringLiteral("iw-IL"));
    EXPECT_TRUE(WUiLanguage::isX(QStringLiteral("he"))) << "deprecated codes read as their current ones";
    // Also puts the process-wide tag back to its state before start, as this test has no fixture
    // to do it.
    setStartInterfaceLanguageTagForTests(QString());
    EXPECT_EQ(WUiLanguage::tag(), QStringLiteral("en-US")) << "before start";
    EXPECT_TRUE(WUiLanguage::isX(QStringLiteral("en")));
}
