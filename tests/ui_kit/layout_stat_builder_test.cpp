/*
 * Checks which view WStatBuilder puts up for each state: a spinner, a custom loading view, the
 * content, or an error message with a retry button. The view is built in the constructor, so the
 * tests search its children by type or object name without showing it first. The fixture sets up
 * theme, resources and locale before each test, and the error test repeats its checks in the light
 * and the dark theme.
 */
#include "ui_kit/widgets/w_stat_builder.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "ui_kit/widgets/w_text.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "support/snapshot.h"
#include "support/wait.h"
#include "theme_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace {

class StatBuilderTest : public ThemeTest {
protected:
    // The base fixture goes first, then the theme and the resources. Setting the locale finishes
    // later, so it is awaited; a test body then starts with English in force.
    void SetUp() override
    {
        ThemeTest::SetUp();
        AppTheme::instance().init(true);
        initKitResources();
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    }
};

// Serves as the content builder in these tests. The object name is how a test tells whether the
// builder's view is there.
QWidget* content(QWidget* parent)
{
    auto* view = new QLabel(QStringLiteral("content"), parent);
    view->setObjectName(QStringLiteral("content"));
    return view;
}

} // namespace

TEST_F(StatBuilderTest, EachStateShowsItsView)
{
    // Unset, and loading without a loading builder, show the same spinner.
    for (WStat stat : { WStat::unset, WStat::loading }) {
        WStatBuilder view({ stat, content });
        auto* spinner = view.findChild<WLoading*>();
        ASSERT_NE(spinner, nullptr);
        EXPECT_EQ(spinner->radius(), 12);
        EXPECT_TRUE(spinner->isAnimating());
        // The content must not be built before the state is success.
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("content")), nullptr);
    }
    // The third value is the loading builder, and it replaces the spinner instead of adding to it.
    WStatBuilder loading({ WStat::loading, content, [](QWidget* parent) {
                              auto* custom = new QLabel(parent);
                              custom->setObjectName(QStringLiteral("custom"));
                              return custom;
                          } });
    EXPECT_NE(loading.findChild<QLabel*>(QStringLiteral("custom")), nullptr);
    EXPECT_EQ(loading.findChild<WLoading*>(), nullptr);

    WStatBuilder success({ WStat::success, content });
    EXPECT_EQ(success.shown()->objectName(), QStringLiteral("content"));
}

TEST_F(StatBuilderTest, TheDefaultErrorViewRetriesAndReadsInBothModes)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        int retries = 0;
        // The two empty values leave the defaults in place, which is how the built-in error view
        // comes up. The last one is called on retry.
        WStatBuilder view({ WStat::error, content, {}, {}, [&] { ++retries; } });
        // The page colour behind it, as a page gives it.
        view.setAutoFillBackground(true);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
        view.setPalette(palette);
        view.resize(400, 200);
        const QString name = dark ? QStringLiteral("ui_kit_stat_builder_error_dark")
                                  : QStringLiteral("ui_kit_stat_builder_error_light");
        const QImage shot = testsupport::writeSnapshot(&view, name);
        EXPECT_FALSE(shot.isNull());
        auto* message = view.findChild<WText*>(QStringLiteral("WStatBuilderMessage"));
        ASSERT_NE(message, nullptr);
        // The message has to follow the theme's text colour in both modes. The next check makes
        // sure that colour isn't the background's, which would hide the text.
        EXPECT_EQ(message->effectiveColor(), myColorTheme().text.toQColor()) << name.toStdString();
        EXPECT_NE(message->effectiveColor(), myColorTheme().background.toQColor()) << name.toStdString();
        auto* retry = view.findChild<QWidget*>(QStringLiteral("WStatBuilderRetry"));
        ASSERT_NE(retry, nullptr);
        QTest::mousePress(retry, Qt::LeftButton, {}, retry->rect().center());
        QTest::mouseRelease(retry, Qt::LeftButton, {}, retry->rect().center());
        // A press and a release on the button make one tap, and one tap must call back exactly
        // once.
        EXPECT_EQ(retries, 1);
        // Retrying only calls back. The view was given the error state and keeps it, so no content
        // appears.
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("content")), nullptr);
    }
}
