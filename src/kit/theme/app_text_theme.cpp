/*
 * Builds the text styles for the current interface language. Two sets of five weights come first,
 * primary and system, and the language decides which families fill them. The sized styles are then
 * derived from those entries with their own size, height and sometimes letter spacing, all in the
 * theme's text colour. Styles without a field of their own go into a map by name and are attached
 * as an extension. The language is read during the build, so a change of language shows only in a
 * theme built afterwards.
 */
#include "kit/theme/app_text_theme.h"

#include "kit/w_ui_language.h"

#include <array>

namespace {

using FontSet = std::array<WTextStyle, 5>; // weights 400, 500, 600, 700, 800
// Index i stands for weight 400 + 100 * i, so index 2 is 600. The loops and the names bound to the
// sets further down rely on this order.
constexpr std::array<int, 5> kWeights = { 400, 500, 600, 700, 800 };

// A family the font facility provides by name and weight.
WTextStyle provided(const QString& family, int weight)
{
    WTextStyle style;
    style.fontFamily = family;
    style.fontWeight = weight;
    return style;
}

// A family named directly, which carries the fallback list.
WTextStyle system(const QString& family, int weight)
{
    WTextStyle style = provided(family, weight);
    style.fontFamilyFallback = systemFontFallback();
    return style;
}

// These styles carry no fallback list, unlike those made by system().
FontSet providedSet(const QString& family)
{
    FontSet set;
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = provided(family, kWeights[i]);
    return set;
}

} // namespace

const QStringList& systemFontFallback()
{
    // Built on the first call and shared by reference after that. The order is the order of
    // preference, so the generic sans-serif stands last.
    static const QStringList list = {
        QStringLiteral(".SF Pro Text"),
        QStringLiteral("PingFang SC"),
        QStringLiteral("PingFang HK"),
        QStringLiteral("PingFang TC"),
        QStringLiteral("Hiragino Sans"),
        QStringLiteral("Noto Sans JP"),
        QStringLiteral("Apple SD Gothic Neo"),
        QStringLiteral("Noto Sans KR"),
        QStringLiteral("Kanit"),
        QStringLiteral("Arial"),
        QStringLiteral("Noto Naskh Arabic"),
        QStringLiteral("Noto Arabic"),
        QStringLiteral("Inter_regular"),
        QStringLiteral("Inter"),
        QStringLiteral("Inter_medium"),
        QStringLiteral("Inter_semibold"),
        QStringLiteral("Inter_bold"),
        QStringLiteral(".SF UI Text"),
        QStringLiteral("sans-serif"),
    };
    return list;
}

WTextTheme getTextTheme(const WColorTheme& colorTheme)
{
    const QString inter = QStringLiteral("Inter");
    const QString sfPro = QStringLiteral(".SF Pro Text");

    // Inter is the starting point for every language; the branch for languages that are not
    // alphabetic replaces part or all of it.
    FontSet primary = providedSet(inter);
    // Only weights 500 and 600 are tightened. Styles sized without a spacing of their own inherit
    // this: titleLarge, taken from medium, keeps -0.112 as long as Inter stays in that slot.
    primary[1].letterSpacing = -0.112;
    primary[2].letterSpacing = -0.112;
    // Affects letter spacing only; the families are picked by the separate checks below.
    const bool zhLike = WUiLanguage::isZhLike();
    FontSet systemSet;

    if (!WUiLanguage::isAlphaLanguage()) {
        // PingFang SC stays when no check matches. The first match wins, so the order matters for
        // a language that would satisfy two of them.
        QString family = QStringLiteral("PingFang SC");
        if (WUiLanguage::isZhHK())
            family = QStringLiteral("PingFang HK");
        else if (WUiLanguage::isJp())
            family = QStringLiteral("Noto Sans JP");
        else if (WUiLanguage::isKo())
            family = QStringLiteral("Noto Sans KR");
        else if (WUiLanguage::isZhHant())
            family = QStringLiteral("PingFang TC");
        // The chosen family covers 400 to 700; weight 800 is filled separately with .SF Pro Text.
        for (size_t i = 0; i < 4; ++i)
            systemSet[i] = system(family, kWeights[i]);
        systemSet[4] = system(sfPro, 800);
        // Takes over 400, 500 and 600 and leaves 700 and 800 on Inter. Whole entries are copied,
        // so the -0.112 set above goes too.
        for (size_t i = 0; i < 3; ++i)
            primary[i] = systemSet[i];
        // Japanese, Korean and Hong Kong Chinese use one provided family throughout.
        QString provider;
        if (WUiLanguage::isJp())
            provider = QStringLiteral("Noto Sans JP");
        else if (WUiLanguage::isKo())
            provider = QStringLiteral("Noto Sans KR");
        else if (WUiLanguage::isZhHK())
            provider = QStringLiteral("Noto Sans HK");
        // Both sets are replaced whole, including 700 and 800, so for these languages neither
        // Inter nor the fallback list remains in them.
        if (!provider.isEmpty()) {
            primary = providedSet(provider);
            systemSet = providedSet(provider);
        }
    } else {
        for (size_t i = 0; i < systemSet.size(); ++i)
            systemSet[i] = system(sfPro, kWeights[i]);
    }

    // The names follow the index order, so the third is weight 600. Reordering kWeights would give
    // them other weights without any compile error.
    const auto& [regular, medium, semiBold, bold, extraBold] = primary;
    const auto& [regularSystem, mediumSystem, semiBoldSystem, boldSystem, extraBoldSystem] = systemSet;
    const WColor text = colorTheme.text;

    // Spacing given as "others / Chinese"; without a value the base's stays.
    auto spacing = [zhLike](double others, double chinese) { return std::optional<double>(zhLike ? chinese : others); };
    // Leaving out the last argument differs from passing 0. mainbodyLarge asks for spacing(-0.15,
    // 0): a Chinese-like language gets 0, which overrides the base's spacing, and any other gets
    // -0.15.
    auto sized = [&text](const WTextStyle& base, double size, double height,
                     std::optional<double> letterSpacing = std::nullopt) {
        return base.copyWith({ .fontSize = size, .height = height, .letterSpacing = letterSpacing, .color = text });
    };

    // Designated initialisers must follow the order in which Values declares its fields, so a new
    // style goes in at its declared place. headingMedium is the one entry that can leave both
    // sets: alphabetic languages give it Merriweather at 700, without a fallback list.
    WTextTheme::Values values {
        .regular = regular,
        .medium = medium,
        .semiBold = semiBold,
        .bold = bold,
        .extraBold = extraBold,
        .regularSystem = regularSystem,
        .mediumSystem = mediumSystem,
        .semiBoldSystem = semiBoldSystem,
        .boldSystem = boldSystem,
        .extraBoldSystem = extraBoldSystem,
        .headingLarge = sized(boldSystem, 22, 1.2, spacing(-0.41, -0.14)),
        .headingMedium = WUiLanguage::isAlphaLanguage() ? sized(provided(QStringLiteral("Merriweather"), 700), 18, 1.3)
                                                        : sized(semiBoldSystem, 18, 1.3),
        .headingSmall = sized(regularSystem, 15, 1.3, spacing(-0.41, -0.14)),
        .titleLarge = sized(medium, 13.5, 1.3),
        .titleMedium = sized(medium, 13, 1.3),
        .titleSmall = sized(medium, 12, 1.3),
        .caption = sized(regular, 12, 1.3),
        .footnote = sized(regular, 12, 1.3),
        .mainbodyLarge = sized(regular, 14, 1.5, spacing(-0.15, 0)),
        .mainbodyMedium = sized(regular, 13, 1.5, spacing(-0.14, 0)),
        .mainbodySmall = sized(regular, 12.8, 1.5, spacing(-0.13, 0)),
        .mainbodySmallSemiBold = sized(semiBoldSystem, 11.5, 1.5, spacing(-0.13, 0)),
        .buttonLarge = sized(semiBold, 13.5, 1.3),
        .buttonMedium = sized(regular, 10.5, 1.3),
        .buttonSmall = sized(regular, 9.5, 1.3),
        .textLarge = sized(regular, 12, 1.3),
        .textMedium = sized(regular, 11, 1.3, spacing(-0.12, 0)),
        .textSmall = sized(regular, 10.5, 1.4),
    };

    // sized fills in the text colour every time, so this style is built apart to have it cleared
    // before it enters the map.
    WTextStyle mainbodySmallMedium = sized(regularSystem, 11.5, 1.5, spacing(-0.13, 0));
    mainbodySmallMedium.color.reset(); // takes the colour of the text around it

    // Lookups are case-sensitive and both "mainbody" and "mainBody" occur, so a key must be copied
    // exactly. The heights written as fractions need their decimal points: 22.0 / 17.0 is about
    // 1.29, while 22 / 17 would be 1.
    QMap<QString, WTextStyle> named {
        { QStringLiteral("defaultRegularBody"), sized(regularSystem, 14, 22.0 / 17.0) },
        { QStringLiteral("defaultRegularFootnote"), sized(regularSystem, 11.5, 18.0 / 13.0) },
        { QStringLiteral("headingSmallHighlight"), sized(mediumSystem, 15, 1.3) },
        { QStringLiteral("titleLargeHighlight"), sized(semiBold, 13.5, 1.3) },
        { QStringLiteral("titleLargeHighlight2"), sized(bold, 16, 1.3, spacing(-0.18, 0)) },
        { QStringLiteral("mainbodySmallMedium"), mainbodySmallMedium },
        { QStringLiteral("mainBodyMediumHighlight"), sized(semiBold, 14, 1.5, spacing(-0.14, 0)) },
        { QStringLiteral("mainbodyMediumMedium"), sized(medium, 12, 1.5, spacing(-0.14, 0)) },
        { QStringLiteral("mainbodyLargeMedium"), sized(medium, 13.5, 1.5, spacing(-0.15, 0)) },
        { QStringLiteral("mainBodyLargeHighlight"), sized(semiBold, 13.5, 1.4, spacing(-0.15, 0)) },
        { QStringLiteral("titleMediumHighlight"), sized(semiBold, 12, 1.3) },
        { QStringLiteral("buttonMediumHighlight"), sized(medium, 10.5, 1.3) },
        { QStringLiteral("buttonMediumMedium"), sized(medium, 10.5, 1.3) },
        { QStringLiteral("titleSmallMedium"), sized(medium, 11.5, 1.3) },
        { QStringLiteral("titleLargeMedium"), sized(medium, 13.5, 1.3) },
        { QStringLiteral("textSmallHighlight"), sized(regular, 9.5, 1.3) },
        { QStringLiteral("textMediumMedium"), sized(medium, 10.5, 1.3) },
        { QStringLiteral("textLargeHighlight"), sized(semiBold, 11.5, 1.3) },
    };

    // The map is moved from here, so it must not be read after this point.
    return WTextTheme(values).copyWith(makeExtension(std::move(named)));
}
