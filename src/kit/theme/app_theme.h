#pragma once

#include "kit/theme/w_theme.h"

#include <memory>

// The app's one theme holder: builds the light and the dark theme and hands
// out the one in force. `init` may run many times (the root runs it on every
// rebuild); each run builds fresh themes in the current UI language, while
// the shadow and radius records are made once per process per theme.
class AppTheme {
public:
    static AppTheme& instance();
    // Drops the holder with its themes and kept records.
    static void resetForTest();

    void init(bool tablet);
    bool isInitialized() const { return m_lightTheme && m_darkTheme; }

    // Both throw WException until `init` has run.
    const std::shared_ptr<const WTheme>& lightTheme() const;
    const std::shared_ptr<const WTheme>& darkTheme() const;

    // The theme of the appearance in force, and its parts.
    const std::shared_ptr<const WTheme>& getMyTheme() const;
    const WColorTheme& getColorTheme() const { return getMyTheme()->colorTheme(); }
    const WTextTheme& getTextTheme() const { return getMyTheme()->textTheme(); }
    const WShadow& getShadow() const { return getMyTheme()->shadow(); }
    const WGradient& getGradient() const { return getMyTheme()->gradient(); }
    const WRadius& getRadius() const { return getMyTheme()->radius(); }
    const WRadius& radius() const { return getRadius(); }
    const WShadow& shadow() const { return getShadow(); }
    const WDuration& duration() const { return getMyTheme()->duration(); }

    // Fresh themes; the tablet flag does not change them.
    std::shared_ptr<const WTheme> createLightTheme(bool tablet);
    std::shared_ptr<const WTheme> createDarkTheme(bool tablet);

    // Ten shades around the colour, made opaque: 50 to 900 take 255, 25, 50,
    // 73, 100, 125, 150, 175, 200, 225 off each channel, stopping at 0.
    static WColorSwatch getPrimarySwatch(WColor color);

private:
    AppTheme() = default;

    struct Kept {
        std::shared_ptr<const WShadow> shadow;
        std::shared_ptr<const WRadius> radius;
    };
    std::shared_ptr<const WTheme> buildTheme(bool light, Kept& kept);

    std::shared_ptr<const WTheme> m_lightTheme;
    std::shared_ptr<const WTheme> m_darkTheme;
    Kept m_lightKept;
    Kept m_darkKept;
};
