#pragma once

#include "kit/theme/w_text_style.h"
#include "kit/theme/w_theme_parts.h"

// The text styles of one appearance: ten unsized base styles, the sized
// styles, and the named styles views ask for by key in `extension`.
struct WTextTheme {
    struct Values {
        WTextStyle regular;
        WTextStyle medium;
        WTextStyle semiBold;
        WTextStyle bold;
        WTextStyle extraBold;
        WTextStyle regularSystem;
        WTextStyle mediumSystem;
        WTextStyle semiBoldSystem;
        WTextStyle boldSystem;
        WTextStyle extraBoldSystem;
        WTextStyle headingLarge;
        WTextStyle headingMedium;
        WTextStyle headingSmall;
        WTextStyle titleLarge;
        WTextStyle titleMedium;
        WTextStyle titleSmall;
        WTextStyle caption;
        WTextStyle footnote;
        WTextStyle mainbodyLarge;
        WTextStyle mainbodyMedium;
        WTextStyle mainbodySmall;
        WTextStyle mainbodySmallSemiBold;
        WTextStyle buttonLarge;
        WTextStyle buttonMedium;
        WTextStyle buttonSmall;
        WTextStyle textLarge;
        WTextStyle textMedium;
        WTextStyle textSmall;
    };
    explicit WTextTheme(const Values& values, WExtensionMap<WTextStyle> extension = nullptr);

    WExtensionMap<WTextStyle> extension;
    WTextStyle regular;
    WTextStyle medium;
    WTextStyle semiBold;
    WTextStyle bold;
    WTextStyle extraBold;
    WTextStyle regularSystem;
    WTextStyle mediumSystem;
    WTextStyle semiBoldSystem;
    WTextStyle boldSystem;
    WTextStyle extraBoldSystem;
    WTextStyle headingLarge;
    WTextStyle headingMedium;
    WTextStyle headingSmall;
    WTextStyle titleLarge;
    WTextStyle titleMedium;
    WTextStyle titleSmall;
    WTextStyle base; // always the empty style: inherits everything
    WTextStyle caption;
    WTextStyle footnote;
    WTextStyle mainbodyLarge;
    WTextStyle mainbodyMedium;
    WTextStyle mainbodySmall;
    WTextStyle mainbodySmallSemiBold;
    WTextStyle buttonLarge;
    WTextStyle buttonMedium;
    WTextStyle buttonSmall;
    WTextStyle textLarge;
    WTextStyle textMedium;
    WTextStyle textSmall;

    // Every style taken over, with a new map of named styles.
    WTextTheme copyWith(WExtensionMap<WTextStyle> extension) const;

    // A named style; a missing entry throws WException.
    const WTextStyle& named(const QString& key) const;
    const WTextStyle& defaultRegularBody() const { return named(QStringLiteral("defaultRegularBody")); }
    const WTextStyle& defaultRegularFootnote() const { return named(QStringLiteral("defaultRegularFootnote")); }
    const WTextStyle& headingSmallHighlight() const { return named(QStringLiteral("headingSmallHighlight")); }
    const WTextStyle& titleLargeHighlight() const { return named(QStringLiteral("titleLargeHighlight")); }
    const WTextStyle& titleLargeHighlight2() const { return named(QStringLiteral("titleLargeHighlight2")); }
    const WTextStyle& mainbodySmallMedium() const { return named(QStringLiteral("mainbodySmallMedium")); }
    const WTextStyle& mainBodyMediumHighlight() const { return named(QStringLiteral("mainBodyMediumHighlight")); }
    const WTextStyle& mainbodyMediumMedium() const { return named(QStringLiteral("mainbodyMediumMedium")); }
    const WTextStyle& mainbodyLargeMedium() const { return named(QStringLiteral("mainbodyLargeMedium")); }
    const WTextStyle& mainBodyLargeHighlight() const { return named(QStringLiteral("mainBodyLargeHighlight")); }
    const WTextStyle& titleMediumHighlight() const { return named(QStringLiteral("titleMediumHighlight")); }
    const WTextStyle& buttonMediumHighlight() const { return named(QStringLiteral("buttonMediumHighlight")); }
    const WTextStyle& buttonMediumMedium() const { return named(QStringLiteral("buttonMediumMedium")); }
    const WTextStyle& titleSmallMedium() const { return named(QStringLiteral("titleSmallMedium")); }
    const WTextStyle& titleLargeMedium() const { return named(QStringLiteral("titleLargeMedium")); }
    const WTextStyle& textLargeHighlight() const { return named(QStringLiteral("textLargeHighlight")); }
    const WTextStyle& textMediumMedium() const { return named(QStringLiteral("textMediumMedium")); }

    // Titles of settings sections: `semiBold` at 13 with line height 1.3. Once
    // the app's navigator exists it is coloured `text` at 0.4 (light) or 0.6
    // (dark) of the theme in force; before that it has no colour of its own.
    WTextStyle settingsSectionTitle() const;
    // `textLarge` with the weight and the family of `medium`.
    WTextStyle textLargeMedium() const;
};
