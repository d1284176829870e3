#pragma once

#include "ui_kit/theme_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "support/task_outcome.h"
#include "ui_kit/widgets/w_container.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

// An in-window sub-page scope, as the sub-page host puts above a sub page, that counts its pops.
class CountingSubPageScope : public MacEmbeddedSubPageScope {
public:
    CountingSubPageScope()
        : MacEmbeddedSubPageScope([this](std::optional<QVariant>) { ++pops; })
    { }

    int pops = 0;
};

// A bordered card of page content in the theme's colours, as the sample pages show it.
inline QWidget* pageCard(QWidget* child)
{
    const WColorTheme& c = myColorTheme();
    return new WContainer({ .child = child,
        .radius = 12,
        .color = c.neutral9,
        .borderWidth = 1,
        .borderColor = c.neutral4,
        .padding = QMarginsF(16, 14, 16, 14) });
}

// Theme in force, scaling at its start, and a navigator that pages can be pushed on.
class PageLayoutTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        AppTheme::instance().init(false);
    }

    void TearDown() override
    {
        navigator.reset();
        m_switcher.reset();
        ThemeTest::TearDown();
    }

    void useDark()
    {
        m_switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
    }

    static void show(QWidget* widget, QSize size)
    {
        widget->resize(size);
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // A navigator of `size` over a blank first page, with `view` pushed as a page above it.
    void showOnNavigator(QWidget* view, QSize size)
    {
        navigator = std::make_unique<WNavigator>(new QWidget);
        testsupport::watch(navigator->push(new WRoute(view, {})));
        show(navigator.get(), size);
    }

    std::unique_ptr<WNavigator> navigator;
    QStringList calls;

private:
    std::unique_ptr<WThemeModeSwitcher> m_switcher;
};
