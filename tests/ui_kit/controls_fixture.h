#pragma once

#include "theme_fixture.h"

#include "kit/models/w_option_item.h"

#include <QApplication>
#include <QWidget>

#include <memory>

inline WOptionItem optionItem(const QString& id, const QString& name)
{
    WOptionItem item;
    item.id = id;
    item.name = name;
    return item;
}

// Controls tests: themes built, light mode unless a test turns dark.
class ControlsTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        AppTheme::instance().init(true);
    }

    // Dark mode while the returned switcher lives.
    static std::unique_ptr<WThemeModeSwitcher> darkMode()
    {
        return std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
    }

    static void showOffscreen(QWidget* view)
    {
        view->setAttribute(Qt::WA_DontShowOnScreen, true);
        view->show();
        QApplication::processEvents();
    }
};
