#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_parts.h"

#include <optional>

// The colour set of one appearance. The fields marked fixed are the record's
// own; every other field comes from the constructor.
struct WColorTheme {
    // The constructor's values, given with designated initialisers.
    struct Values {
        WExtensionMap<WColor> extension {};
        WColor background {};
        WColor popupBackground {};
        WColor popupDivider {};
        WColor hintText {};
        WColor emptyDescription {};
        WColor divider {};
        WColor dialog {};
        WColor sheet {};
        WColor text {};
        WColor icon {};
        WColor primary {};
        WColorSwatch primarySwatch {};
        WColor brandDark {};
        WColor brand {};
        WColor blue {};
        WColor orange {};
        WColor purple {};
        WColor red {};
        WColor mask {};
        WColor pageBackground {};
        WColor neutral1 {};
        WColor neutral2 {};
        WColor neutral3 {};
        WColor neutral4 {};
        WColor neutral5 {};
        WColor neutral6 {};
        WColor neutral7 {};
        WColor neutral8 {};
        WColor neutral9 {};
    };
    explicit WColorTheme(const Values& values);

    WExtensionMap<WColor> extension;
    WColor background;
    WColor popupBackground;
    WColor popupDivider;
    WColor hintText;
    WColor emptyDescription;
    WColor divider;
    WColor dialog;
    WColor sheet;
    WColor text;
    WColor icon;
    WColor primary;
    WColor success = WColors::systemGreen; // fixed
    WColor warning = 0xFFFFBF29; // fixed
    WColor info = WColors::systemBlue; // fixed
    WColor error = WColors::systemRed; // fixed
    WColorSwatch primarySwatch;
    WColor brandDark;
    WColor gold = 0xFFEBA907; // fixed
    WColor brand;
    WColor brown = 0xFF723C1D; // fixed
    WColor blue;
    WColor orange;
    WColor green = 0xFF34C759; // fixed
    WColor purple;
    WColor red;
    WColor mask;
    WColor pageBackground;
    WColor neutral1;
    WColor neutral2;
    WColor neutral3;
    WColor neutral4;
    WColor neutral5;
    WColor neutral6;
    WColor neutral7;
    WColor neutral8;
    WColor neutral9;

    // Each value given replaces that field; everything else, the extension
    // map included, is taken over unchanged.
    struct Changes {
        std::optional<WColor> background {};
        std::optional<WColor> dialog {};
        std::optional<WColor> divider {};
        std::optional<WColor> emptyDescription {};
        std::optional<WColor> hintText {};
        std::optional<WColor> icon {};
        std::optional<WColor> popupBackground {};
        std::optional<WColor> popupDivider {};
        std::optional<WColor> primary {};
        std::optional<WColorSwatch> primarySwatch {};
        std::optional<WColor> sheet {};
        std::optional<WColor> text {};
    };
    WColorTheme copyWith(const Changes& changes) const;

    // Named extra colours; a missing entry throws WException.
    WColor named(const QString& key) const;
    WColor loginBannerBackground() const { return named(QStringLiteral("loginBannerBackground")); }
    WColor lightBrand20() const { return named(QStringLiteral("lightBrand20")); }
    WColor share0() const { return named(QStringLiteral("share0")); }
    WColor indicatorBackground() const { return named(QStringLiteral("indicatorBackground")); }
    WColor switchActiveColor() const { return named(QStringLiteral("switchActiveColor")); }
    // Behind the share and export sheets and the review dialog, in both themes.
    WColor shareSheetBarrierColor() const { return WColors::black.withOpacity(0.4); }
};
