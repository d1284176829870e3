#pragma once

#include "data/catalog/data_resources.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/w_i18n.h"
#include "kit/w_interface_start.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QMap>

#include <ostream>

inline void PrintTo(const WColor& color, std::ostream* os)
{
    *os << "0x" << QString::number(color.value(), 16).toUpper().rightJustified(8, QLatin1Char('0')).toStdString();
}

// Every theme test starts from a fresh process state: the interface language
// before start (en-US), no themes, the initial screen scale and layout and a
// pinned font DPI.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override
    {
        if (m_textsLoaded)
            WI18n::instance().resetForTesting();
        resetAll();
    }

    static void resetAll()
    {
        setStartInterfaceLanguageTagForTests(QString());
        AppTheme::resetForTest();
        WScreenUtil::instance().reset();
        WScreenUtil::instance().setTabletLayout(false);
        WFontProvider::setFontDpi(96);
    }

    static void useLanguage(const QString& tag) { setStartInterfaceLanguageTagForTests(tag); }

    // The kit's and the app's shipped English texts, as the app loads them at start; dropped
    // again after the test when none were loaded before it.
    void useEnglishTexts()
    {
        m_textsLoaded = m_textsLoaded || !WI18n::instance().locale();
        initKitResources();
        initDataResources();
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    }

private:
    bool m_textsLoaded = false;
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
