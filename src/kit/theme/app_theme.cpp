/*
 * Builds the light and the dark theme and hands out the one in force. Data runs one way: a palette
 * of raw values becomes a colour theme, the text theme is made from those colours, and both then
 * feed the widget defaults, the settings footer and the card theme, which are packed into one
 * WTheme. init has to run before a theme is read, because the getters throw until then. Shadow and
 * radius records are kept from one run to the next, while the other parts are made again.
 */
#include "kit/theme/app_theme.h"

#include "kit/theme/app_text_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_exception.h"

#include <algorithm>

namespace {

// The values that differ between the two appearances.
struct Palette {
    QMap<QString, WColor> extension;
    WColor brandDark, brand, blue, orange, purple, red, mask, pageBackground;
    WColor neutral1, neutral2, neutral3, neutral4, neutral5, neutral6, neutral7, neutral8, neutral9;
    // Chooses the sheet colour in makeColorTheme: neutral4 when true, the page background when
    // false. Dark sets it, so its sheets are 0xFF1C1C1E over a 0xFF000000 page, while light sheets
    // match their page.
    bool sheetIsNeutral4 = false;
    WLinearGradient gradient;
    // Carries its own alpha (0x66 is 102 of 255, or 0.4), so makeSettingFooter uses it as it
    // stands.
    WColor footerText;
};

Palette lightPalette()
{
    Palette p;
    // WColorTheme::named finds these by key and throws on a missing one, so a key added here
    // belongs in darkPalette too. The top byte is alpha: 0x33 is 51 of 255, or 20 per cent.
    p.extension = {
        { QStringLiteral("lightBrand30"), 0x4CC8B393 },
        { QStringLiteral("lightBrand20"), 0x33C8B393 },
        { QStringLiteral("share0"), 0xFFFFFFFF },
        { QStringLiteral("share5"), 0xFFF0F0F0 },
        { QStringLiteral("indicatorBackground"), 0xFFE9E9E9 },
        { QStringLiteral("loginBannerBackground"), 0xFFF6F6F6 },
        { QStringLiteral("switchActiveColor"), 0xFF34C759 },
    };
    p.brandDark = 0xFFC3900B;
    p.brand = 0xFFEBA907;
    p.blue = 0xFF588BFB;
    p.orange = 0xFFFF813B;
    p.purple = 0xFF9C6DFF;
    p.red = 0xFFEB4D3D;
    p.mask = WColors::black.withOpacity(0.4);
    p.pageBackground = 0xFFF6F6F6;
    p.neutral1 = 0xFF000000;
    p.neutral2 = 0xFF9B9EA0;
    p.neutral3 = 0xFFD8D8DC;
    p.neutral4 = 0xFFE8E8E8;
    p.neutral5 = 0xFFECEEF0;
    p.neutral6 = 0xFFEEEFF1;
    p.neutral7 = 0xFFF6F6F6;
    p.neutral8 = 0xFFFBFBFC;
    p.neutral9 = 0xFFFFFFFF;
    p.gradient = { { 0xFF000000, 0xFF3E3E3E }, QPointF(0.5, 0.07), QPointF(0.5, 1.04) };
    p.footerText = 0x661F1F1F;
    return p;
}

Palette darkPalette()
{
    Palette p;
    // The same keys as in the light palette; only indicatorBackground and loginBannerBackground
    // differ in value.
    p.extension = {
        { QStringLiteral("lightBrand30"), 0x4CC8B393 },
        { QStringLiteral("lightBrand20"), 0x33C8B393 },
        { QStringLiteral("share0"), 0xFFFFFFFF },
        { QStringLiteral("share5"), 0xFFF0F0F0 },
        { QStringLiteral("indicatorBackground"), 0xFF2C2C2E },
        { QStringLiteral("loginBannerBackground"), 0xFF000000 },
        { QStringLiteral("switchActiveColor"), 0xFF34C759 },
    };
    p.brandDark = 0xFFEBA907;
    p.brand = 0xFFE4AF0A;
    p.blue = 0xFF007AFF;
    p.orange = 0xFFFF6A16;
    p.purple = 0xFFA67BFF;
    p.red = 0xFFFF3B30;
    p.mask = WColors::black.withOpacity(0.6);
    p.pageBackground = 0xFF000000;
    // The dark neutrals do not run steadily from light to dark: neutral4 is 0x1C1C1E, neutral5
    // rises to 0x595959, and neutral9 is back at neutral4's value. Do not infer lightness from the
    // number.
    p.neutral1 = 0xFFFFFFFF;
    p.neutral2 = 0xFF67686A;
    p.neutral3 = 0xFF4B4B4C;
    p.neutral4 = 0xFF1C1C1E;
    p.neutral5 = 0xFF595959;
    p.neutral6 = 0xFF595959;
    p.neutral7 = 0xFF2C2C2E;
    p.neutral8 = 0xFF2C2C2E;
    p.neutral9 = 0xFF1C1C1E;
    p.sheetIsNeutral4 = true;
    // 0.9 of 255 is 229.5, which withOpacity rounds up to 230, so the second colour is 0xE6FFFFFF.
    p.gradient = { { 0xFFFFFFFF, WColors::white.withOpacity(0.9) }, QPointF(0.5, 0.0), QPointF(0.5, 1.0) };
    p.footerText = 0x66FFFFFF;
    return p;
}

// Works in three passes because later fields depend on earlier ones: draft takes the palette as it
// is, derived fills the role colours from draft, and the last copy adds the swatch computed from
// the finished primary.
WColorTheme makeColorTheme(const Palette& p)
{
    // A placeholder for the role colours. Each field given it must be set again in derived below,
    // or it would stay invisible.
    const WColor none = WColors::transparent;
    const WColorTheme draft(WColorTheme::Values {
        .extension = makeExtension(p.extension),
        .background = none,
        .popupBackground = none,
        .popupDivider = none,
        .hintText = none,
        .emptyDescription = none,
        .divider = none,
        .dialog = none,
        .sheet = none,
        .text = none,
        .icon = none,
        .primary = none,
        .primarySwatch = {},
        .brandDark = p.brandDark,
        .brand = p.brand,
        .blue = p.blue,
        .orange = p.orange,
        .purple = p.purple,
        .red = p.red,
        .mask = p.mask,
        .pageBackground = p.pageBackground,
        .neutral1 = p.neutral1,
        .neutral2 = p.neutral2,
        .neutral3 = p.neutral3,
        .neutral4 = p.neutral4,
        .neutral5 = p.neutral5,
        .neutral6 = p.neutral6,
        .neutral7 = p.neutral7,
        .neutral8 = p.neutral8,
        .neutral9 = p.neutral9,
    });
    // Designated initialisers must follow declaration order, so these keep the order of
    // WColorTheme::Changes. For the divider, 0.1 of 255 is 25.5, rounded to 26, which gives
    // 0x1A000000 in light and 0x1AFFFFFF in dark.
    const WColorTheme derived = draft.copyWith({
        .background = draft.pageBackground,
        .dialog = draft.pageBackground,
        .divider = draft.neutral1.withOpacity(0.1),
        .emptyDescription = draft.neutral1.withOpacity(0.5),
        .hintText = draft.neutral1.withOpacity(0.5),
        .icon = draft.neutral1,
        .popupBackground = draft.neutral9,
        .popupDivider = draft.neutral3,
        .primary = draft.brand,
        .sheet = p.sheetIsNeutral4 ? draft.neutral4 : draft.pageBackground,
        .text = draft.neutral1,
    });
    // Has to read derived, not draft: draft.primary is still transparent, whose channels are all
    // 0, and would yield ten black shades.
    return derived.copyWith({ .primarySwatch = AppTheme::getPrimarySwatch(derived.primary) });
}

std::shared_ptr<const WShadow> makeShadow()
{
    auto shadow = std::make_shared<WShadow>();
    // The same two layers as dropShadow1 in the opposite order; a change to one does not reach the
    // other.
    shadow->extension = makeExtension<WShadowList>({
        { QStringLiteral("card"), { { 0x0A000000, QPointF(0, 4), 10 }, { 0x0C000000, QPointF(0, 0), 20 } } },
    });
    shadow->dropShadow1 = { { 0x0C000000, QPointF(0, 0), 20 }, { 0x0A000000, QPointF(0, 4), 10 } };
    shadow->dropShadow2 = { { 0x07000000, QPointF(0, 0), 20 } };
    shadow->primary = { { 0xFFE7CAA0, QPointF(0, 5), 14 } };
    shadow->normal = { { 0x3F000000, QPointF(0, 1), 2 } };
    return shadow;
}

// The small and large radii hold what WScreenUtil answered when this ran. buildTheme keeps the
// record, so later builds of the same theme do not ask again.
std::shared_ptr<const WRadius> makeRadius()
{
    auto radius = std::make_shared<WRadius>();
    radius->small = WBorderRadius::circular(WScreenUtil::instance().r(6));
    radius->large = WBorderRadius::circular(WScreenUtil::instance().r(12));
    radius->full = WBorderRadius::circular(99999); // a pill at any scale
    return radius;
}

// Maps the colour and text themes to widget defaults. Splash, highlight and surface tint are
// transparent, so presses add no colour of their own; icon and elevated buttons show a press by
// halving the foreground's opacity.
WThemeData makeThemeData(const WColorTheme& c, const WTextTheme& t, bool light)
{
    WThemeData d;
    d.useMaterial3 = true;
    d.primaryColor = c.primary;
    d.primarySwatch = c.primarySwatch;
    // The primary comes from the swatch, where getPrimarySwatch has forced its alpha to 0xFF, so
    // it is opaque even if c.primary is not.
    d.colorScheme = {
        .primary = c.primarySwatch.primary,
        .background = c.background,
        .error = WColors::systemRed,
        .surfaceTint = WColors::transparent,
        .surfaceVariant = WColors::transparent,
        .outline = WColors::transparent,
        .outlineVariant = WColors::transparent,
    };
    d.scaffoldBackgroundColor = c.background;
    d.splashColor = WColors::transparent;
    d.highlightColor = WColors::transparent;
    d.dividerColor = c.divider;
    // Asked for at each build, unlike the kept radii. Space and thickness share the value, so a
    // divider takes no more room than its line.
    const double hairline = WScreenUtil::instance().h(1);
    d.dividerTheme = { .color = c.divider, .space = hairline, .thickness = hairline, .indent = 0, .endIndent = 0 };
    d.iconColor = c.icon;
    // Only the colour is set; the three body styles keep WTextStyle's defaults for the rest.
    WTextStyle plain;
    plain.color = c.text;
    d.textTheme = {
        .bodyLarge = plain,
        .bodyMedium = plain,
        .bodySmall = plain,
        .labelLarge = t.buttonLarge.copyWith({ .color = c.neutral9 }),
        .labelMedium = t.caption.copyWith({ .color = c.neutral9 }),
    };
    d.appBarBackgroundColor = c.background;
    d.appBarSurfaceTintColor = WColors::transparent;
    d.dialogTheme = { .backgroundColor = c.background, .elevation = 0, .surfaceTintColor = WColors::transparent };
    d.textSelection
        = { .cursorColor = c.text, .selectionColor = c.brand.withOpacity(0.4), .selectionHandleColor = c.primary };
    d.checkboxTheme.selectedFill = c.brand;
    d.checkboxTheme.selectedCheck = c.neutral9;
    // The same in both appearances, whereas the other checkbox colours follow c.
    d.checkboxTheme.selectedBorder = 0xFFB4892E;
    d.checkboxTheme.unselectedBorder = c.neutral1.withOpacity(0.4);
    d.checkboxTheme.borderWidth = 1.5;
    d.iconButtonTheme.backgroundColor = WColors::transparent;
    d.iconButtonTheme.foreground = c.icon;
    d.iconButtonTheme.pressedForeground = c.icon.withOpacity(0.5);
    d.elevatedButtonTheme.backgroundColor = c.primary;
    d.elevatedButtonTheme.foreground = c.text;
    d.elevatedButtonTheme.pressedForeground = c.text.withOpacity(0.5);
    d.textButtonElevation = 0;
    d.buttonTheme = { .minWidth = 88,
        .height = 36,
        .highlightColor = WColors::transparent,
        .splashColor = WColors::transparent,
        .shrinkWrapTapTarget = true };
    d.inputDecorationTheme = { .isDense = true, .contentPadding = 0, .hasBorder = false, .filled = false };
    // Dark leaves the family and its fallbacks as WThemeData starts them, so a change here reaches
    // the light theme only.
    if (light) {
        d.fontFamily = t.mainbodyLarge.fontFamily;
        d.fontFamilyFallback = { QStringLiteral("Inter"), QStringLiteral("Mulish"), QStringLiteral("Noto Sans TC"),
            QStringLiteral("PingFang TC"), QStringLiteral("Noto Sans"), QStringLiteral("Roboto"),
            QStringLiteral("Arial"), QStringLiteral("sans-serif") };
    }
    return d;
}

// The contact and link styles are copies of one base, so family, weight and colour stay equal and
// only size and underline differ. The footer colour is passed separately because WColorTheme has
// no field for it.
WSettingFooterTheme makeSettingFooter(const WColorTheme& c, const WTextTheme& t, WColor footerText)
{
    WTextStyle mulish;
    mulish.fontFamily = QStringLiteral("Mulish");
    mulish.fontWeight = 400;
    mulish.color = footerText;
    return {
        .borderColor = c.neutral1.withOpacity(0.2),
        .logoutStyle = wWithOpacity(t.buttonMedium, 0.4),
        .contactStyle = mulish.copyWith({ .fontSize = 13 }),
        .linkStyle
        = mulish.copyWith({ .fontSize = 10, .decoration = WTextDecoration::underline, .decorationColor = footerText }),
    };
}

// Keeps the slot in one place for instance(), which fills it, and resetForTest(), which empties
// it. As a function-local static it does not depend on the initialisation order of other files.
std::unique_ptr<AppTheme>& holder()
{
    static std::unique_ptr<AppTheme> instance;
    return instance;
}

} // namespace

AppTheme& AppTheme::instance()
{
    auto& slot = holder();
    // Filled at the first call, and again at the first call after a reset. The constructor is
    // private, so std::make_unique could not reach it.
    if (!slot)
        slot.reset(new AppTheme());
    return *slot;
}

void AppTheme::resetForTest()
{
    // A reference taken from instance() dangles after this, while a copied shared_ptr keeps its
    // theme alive.
    holder().reset();
}

// Replaces both themes. References from getColorTheme() and its siblings belong to the old theme,
// so do not hold them across a run; copy the shared_ptr instead.
void AppTheme::init(bool tablet)
{
    m_lightTheme = createLightTheme(tablet);
    m_darkTheme = createDarkTheme(tablet);
}

const std::shared_ptr<const WTheme>& AppTheme::lightTheme() const
{
    if (!m_lightTheme)
        throw WException(QStringLiteral("not_initialized"), QStringLiteral("_lightTheme has not been initialized"));
    return m_lightTheme;
}

const std::shared_ptr<const WTheme>& AppTheme::darkTheme() const
{
    if (!m_darkTheme)
        throw WException(QStringLiteral("not_initialized"), QStringLiteral("_darkTheme has not been initialized"));
    return m_darkTheme;
}

// Asks for the appearance at each call, so a switch between light and dark needs no rebuild.
// Throws like the getter it picks when init has not run.
const std::shared_ptr<const WTheme>& AppTheme::getMyTheme() const
{
    return isLightMode() ? lightTheme() : darkTheme();
}

// Returns the theme without storing it; m_lightTheme changes only in init. The kept light records
// are still filled or reused.
std::shared_ptr<const WTheme> AppTheme::createLightTheme(bool)
{
    return buildTheme(true, m_lightKept);
}

std::shared_ptr<const WTheme> AppTheme::createDarkTheme(bool)
{
    return buildTheme(false, m_darkKept);
}

// The order of steps matters: the text theme needs the colours, the footer needs both, and the
// card needs the radius record.
std::shared_ptr<const WTheme> AppTheme::buildTheme(bool light, Kept& kept)
{
    const Palette palette = light ? lightPalette() : darkPalette();
    auto colorTheme = std::make_shared<const WColorTheme>(makeColorTheme(palette));
    // The leading :: selects the free function; without it the name would find the member
    // getTextTheme(), which takes no argument.
    auto textTheme = std::make_shared<const WTextTheme>(::getTextTheme(*colorTheme));
    auto gradient = std::make_shared<const WGradient>(WGradient { palette.gradient });
    auto footer
        = std::make_shared<const WSettingFooterTheme>(makeSettingFooter(*colorTheme, *textTheme, palette.footerText));
    // Null only at the first build with this Kept. Light and dark each have their own, so they
    // hold equal but separate shadow records.
    if (!kept.shadow)
        kept.shadow = makeShadow();
    WThemeData themeData = makeThemeData(*colorTheme, *textTheme, light);
    if (!kept.radius)
        kept.radius = makeRadius();

    auto duration = std::make_shared<WDuration>();
    duration->normal = std::chrono::milliseconds(400);
    duration->extension = makeExtension<std::chrono::milliseconds>(
        { { QStringLiteral("iosKeyboard"), std::chrono::milliseconds(500) } });

    // Must come after the radius step, since kept.radius is null until the first build fills it.
    const WCardTheme card(kept.radius->small, wWithOpacity(textTheme->mainbodyMedium, 0.8),
        colorTheme->neutral1.withOpacity(0.4), wWithOpacity(textTheme->textMedium, 0.4), colorTheme->primary,
        { { 0x3F000000, QPointF(0, 1), 2 } }, textTheme->titleLargeHighlight());

    // The card theme travels as std::any, so a reader has to cast it back to exactly WCardTheme.
    return std::make_shared<const WTheme>(colorTheme, duration,
        makeExtension<std::any>({ { QStringLiteral("WCardTheme"), card } }), gradient, kept.radius, footer, kept.shadow,
        textTheme, std::move(themeData));
}

// Subtracts a fixed amount per shade from each channel. For 0xFFEBA907 (235, 169, 7), shade 500
// takes off 125 and gives 110, 44 and 0, which is 0xFF6E2C00. Shade 50 takes off 255 and so is
// black for every input.
WColorSwatch AppTheme::getPrimarySwatch(WColor color)
{
    static const std::pair<int, int> steps[] = { { 50, 255 }, { 100, 25 }, { 200, 50 }, { 300, 73 }, { 400, 100 },
        { 500, 125 }, { 600, 150 }, { 700, 175 }, { 800, 200 }, { 900, 225 } };
    WColorSwatch swatch;
    swatch.primary = color.withAlpha(0xFF);
    for (const auto& [shade, amount] : steps) {
        // Subtracts and clamps as int before converting. Unsigned arithmetic would wrap below zero
        // to a huge number, and its bits would spill into the neighbouring channels.
        const auto channel = [amount](int value) { return quint32(std::max(0, value - amount)); };
        swatch.shades.insert(shade,
            WColor(0xFF000000u | channel(color.red()) << 16 | channel(color.green()) << 8 | channel(color.blue())));
    }
    return swatch;
}
