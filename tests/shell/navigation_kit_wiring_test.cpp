/*
 * Puts the dark and then the light theme mode in force and checks that the kit's light-mode flag,
 * its body text colour and the loading overlay's style follow each one. The theme and its hooks
 * are set up before the root widget is built. The kit and overlay state is shared by the process,
 * so the test resets the theme and the kit hooks at its end.
 */
#include "kit/ui/w_build_context_extension.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "shell/navigation/mac_desktop_kit_wiring.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"

#include "support/wait.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

TEST(KitWiring, LoadingStyleAndKitLooksFollowTheThemeMode)
{
    AppTheme::instance().init(false);
    installKitUiThemeHooks();
    QWidget* root = WLoadingUtils::init()(new QLabel("app"));
    root->resize(400, 300);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));

    struct Case {
        WThemeMode mode;
        QColor background;
        QColor content;
        bool light;
    };
    for (const Case& c : { Case { WThemeMode::dark, QColor(0xFF2C2C2E), Qt::white, false },
             Case { WThemeMode::light, QColor(0xFFE9E9E9), Qt::black, true } }) {
        // Lives for one pass of the loop, so its destructor runs before the next mode is set.
        WThemeModeSwitcher switcher(c.mode);
        EXPECT_EQ(WBuildContextExtension::isLightMode(), c.light);
        EXPECT_EQ(WBuildContextExtension::bodyTextColor(), myColorTheme().text.toQColor());
        applyLoadingStyleForTheme();
        root->update();
        // The colour is polled for because the checks below read the rest of the style and must
        // not see the mode before.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return WLoadingOverlay::instance().style().backgroundColor == c.background; }, 2000));
        const WLoadingStyle& style = WLoadingOverlay::instance().style();
        EXPECT_EQ(style.indicatorColor, c.content);
        EXPECT_EQ(style.textColor, c.content);
        EXPECT_EQ(style.radius, 8);
        ASSERT_TRUE(style.indicator);
    }
    delete root;
    WBuildContextExtension::reset();
    AppTheme::resetForTest();
}
