#pragma once

#include "ui_kit/theme_fixture.h"

#include "shell/layout/page_layout_hooks.h"
#include "ui_kit/app/w_navigator_pop_hooks.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_container.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

// Stands for the sub-page host's scope: a view above the page that pops its sub page.
class FakeSubPageScope : public QWidget {
public:
    int pops = 0;

    static FakeSubPageScope* of(const QWidget* context)
    {
        for (const QWidget* w = context; w; w = w->parentWidget()) {
            if (auto* scope = dynamic_cast<const FakeSubPageScope*>(w))
                return const_cast<FakeSubPageScope*>(scope);
        }
        return nullptr;
    }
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

// Theme in force, scaling at its start, a navigator of `routes` routes and the fake scope.
class PageLayoutTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        AppTheme::instance().init(false);
        WNavigatorPopHooks::reset();
        WNavigatorPopHooks::setCanPop([this](const QWidget*) { return routes > 1; });
        WNavigatorPopHooks::setSafePop([this](QWidget*) {
            calls.append(QStringLiteral("safePop"));
            if (routes > 1)
                --routes;
        });
        PageLayoutHooks::instance().reset();
        PageLayoutHooks::instance().setEmbeddedScopeLookup([](const QWidget* context) -> std::function<void()> {
            FakeSubPageScope* scope = FakeSubPageScope::of(context);
            if (!scope)
                return {};
            return [scope] { ++scope->pops; };
        });
    }

    void TearDown() override
    {
        m_switcher.reset();
        PageLayoutHooks::instance().reset();
        WNavigatorPopHooks::reset();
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

    int routes = 2;
    QStringList calls;

private:
    std::unique_ptr<WThemeModeSwitcher> m_switcher;
};
