#pragma once

#include "theme_fixture.h"

#include "kit/models/w_option_item.h"
#include "kit/theme/w_theme_context.h"
#include "support/snapshot.h"
#include "support/themed_background.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <functional>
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

    // Writes `name`.light.png and `name`.dark.png of the view `make` builds in each mode, on the
    // theme's background.
    static void snapshotBoth(const QString& name, const std::function<QWidget*()>& make, QSize size)
    {
        for (const bool dark : { false, true }) {
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
            std::unique_ptr<QWidget> view(make());
            testsupport::fillThemeBackground(*view);
            const QImage image = testsupport::writeSnapshot(view.get(), name + (dark ? ".dark" : ".light"), size);
            EXPECT_FALSE(image.isNull()) << name.toStdString();
        }
    }

    static void showOffscreen(QWidget* view)
    {
        view->setAttribute(Qt::WA_DontShowOnScreen, true);
        view->show();
        QApplication::processEvents();
    }
};
