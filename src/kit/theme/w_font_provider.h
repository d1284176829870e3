#pragma once

#include <QString>
#include <QStringList>

// Font provisioning. Styles name the design's families ("Inter", ".SF Pro Text",
// "PingFang SC", "Merriweather" ...); this maps each to the installed families
// that stand in for it on this system, and loads the fonts the app ships.
class WFontProvider {
public:
    // The installed families to try, best first, for one design family.
    static QStringList resolveFamily(const QString& family);
    // Resolves every family of a style in order, without repeats.
    static QStringList resolveFamilies(const QString& family, const QStringList& fallback);

    // Loads the app's own font files (.ttf, .otf, .woff, .woff2) once: from the
    // folder named by OSTREL_FONT_DIR when set, else from "fonts" next to the
    // executable. A missing folder is fine: the stand-in families are used.
    static void ensureLoaded();
    // Starts loading those files on another thread, so they are read while start-up does other
    // work; ensureLoaded() then waits for them instead of reading them itself.
    static void loadAhead();
    // Loads every font file of one folder; returns how many loaded.
    static int loadFontsFrom(const QString& directory);
    // True when the family is installed or was loaded.
    static bool hasFamily(const QString& family);

    // Dots per inch used to turn logical pixel sizes into point sizes.
    // Defaults to the primary screen's logical DPI (96 without a screen).
    static double fontDpi();
    // Pins the DPI (tests, for stable metrics); 0 returns to the default.
    static void setFontDpi(double dpi);
};
