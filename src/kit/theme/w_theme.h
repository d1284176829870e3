#pragma once

#include "kit/theme/w_color_theme.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_data.h"
#include "kit/theme/w_theme_parts.h"

#include <memory>

// One appearance: colours, text styles, radii, durations, shadows, gradient,
// the settings footer, the card theme (in `extension`) and the toolkit
// settings. Parts are shared, so two themes may hold the very same record.
class WTheme {
public:
    WTheme(std::shared_ptr<const WColorTheme> colorTheme, std::shared_ptr<const WDuration> duration,
        WExtensionMap<std::any> extension, std::shared_ptr<const WGradient> gradient,
        std::shared_ptr<const WRadius> radius, std::shared_ptr<const WSettingFooterTheme> settingFooterTheme,
        std::shared_ptr<const WShadow> shadow, std::shared_ptr<const WTextTheme> textTheme, WThemeData themeData);

    const WExtensionMap<std::any>& extension() const { return m_extension; }
    const WThemeData& themeData() const { return m_themeData; }
    const WSettingFooterTheme& settingFooterTheme() const { return *m_settingFooterTheme; }
    const WTextTheme& textTheme() const { return *m_textTheme; }
    const WColorTheme& colorTheme() const { return *m_colorTheme; }
    const WRadius& radius() const { return *m_radius; }
    const WDuration& duration() const { return *m_duration; }
    const WShadow& shadow() const { return *m_shadow; }
    const WGradient& gradient() const { return *m_gradient; }

    // The entry "WCardTheme". Throws WException when missing or of another type.
    const WCardTheme& cardTheme() const;

private:
    WExtensionMap<std::any> m_extension;
    WThemeData m_themeData;
    std::shared_ptr<const WSettingFooterTheme> m_settingFooterTheme;
    std::shared_ptr<const WTextTheme> m_textTheme;
    std::shared_ptr<const WColorTheme> m_colorTheme;
    std::shared_ptr<const WRadius> m_radius;
    std::shared_ptr<const WDuration> m_duration;
    std::shared_ptr<const WShadow> m_shadow;
    std::shared_ptr<const WGradient> m_gradient;
};
