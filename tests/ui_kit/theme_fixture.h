#pragma once

#include "kit/theme/app_theme.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_ui_kit_hooks.h"

#include <gtest/gtest.h>

#include <QMap>

#include <ostream>

inline void PrintTo(const WColor& color, std::ostream* os)
{
    *os << "0x" << QString::number(color.value(), 16).toUpper().rightJustified(8, QLatin1Char('0')).toStdString();
}

// Every theme test starts from a fresh process state: default hooks, no
// themes, the initial screen scale and a pinned font DPI.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    static void resetAll()
    {
        WUiKitHooks::reset();
        AppTheme::resetForTest();
        WScreenUtil::instance().reset();
        WFontProvider::setFontDpi(96);
    }

    static void useLanguage(const QString& tag)
    {
        WUiKitHooks::setUiLanguage([tag] { return tag; });
    }
};

// A store kept in memory, standing in for the preferences file.
class MemoryThemeModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString& key) override
    {
        return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    void saveText(const QString& key, const QString& text) override { values.insert(key, text); }

    QMap<QString, QString> values;
};
