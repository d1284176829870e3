#include "settings_fixture.h"

#include "account/settings/sp_card.h"
#include "kit/theme/w_theme_context.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "ui_kit/app/w_app_style.h"
#include "ui_kit/tiles/w_app_list.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

namespace {

using accounttest::SettingsWindowTest;

QRect rectIn(QWidget* view, QWidget* window)
{
    return QRect(view->mapTo(window, QPoint()), view->size());
}

class SettingsSnapshotTest : public SettingsWindowTest {
protected:
    // The app's style, as the app installs it: thin scroll bars.
    void SetUp() override
    {
        SettingsWindowTest::SetUp();
        useAppStyle();
    }

    void reopen(bool dark)
    {
        SettingsWindowTest::reopen(dark);
        frames();
        drain();
    }
};

TEST_F(SettingsSnapshotTest, TheWindowAtTheTopAndAtTheApps)
{
    for (const bool dark : { false, true }) {
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(mode.toStdString());
        reopen(dark);
        const QImage top
            = testsupport::writeSnapshot(window.get(), QStringLiteral("after_settings_window_top_") + mode);
        ASSERT_FALSE(top.isNull());

        // The panel: 720 units wide, 560 high, centred.
        const QRect panel = rectIn(dialog, window.get());
        EXPECT_EQ(panel.size(), QSize(648, 504));
        EXPECT_NEAR(panel.center().x(), 640, 1);
        EXPECT_NEAR(panel.center().y(), 400, 1);
        // The barrier: black at 35 % over the window.
        const QColor beside = top.pixelColor(20, 20);
        const QColor behind = window->palette().color(QPalette::Window);
        EXPECT_NEAR(beside.red(), behind.red() * 0.65, 2);
        EXPECT_NEAR(beside.blue(), behind.blue() * 0.65, 2);
        const QColor backdrop = myColorTheme().background.toQColor();
        // The panel's own background inside its border.
        EXPECT_EQ(top.pixelColor(panel.left() + 100, panel.bottom() - 20).rgb(), backdrop.rgb());

        // Left column 200 units, headers 52 units high.
        QWidget* side = dialog->findChild<QWidget*>(QStringLiteral("SettingsSide"));
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->width(), 180);
        const QRect title = rectIn(dialog->titleText(), window.get());
        EXPECT_NEAR(title.center().y(), panel.top() + 1 + 23, 2);
        EXPECT_TRUE(dialog->titleText()->effectiveStyle().fontWeight.value_or(0) >= 700);
        // The close cross at the right end of the right header.
        const QRect close = rectIn(dialog->closeButton(), window.get());
        EXPECT_NEAR(close.center().y(), title.center().y(), 2);
        EXPECT_LT(panel.right() - close.right(), 20);

        // The active entry on its fill, the others plain.
        SettingsNavEntry* account = dialog->entry(QStringLiteral("account"));
        const QRect accountRect = rectIn(account, window.get());
        EXPECT_EQ(top.pixelColor(accountRect.right() - 6, accountRect.center().y()).rgb(), [&] {
            QColor fill = SettingsNavEntry::activeFill().toQColor();
            const double a = fill.alphaF();
            return qRgb(int(std::lround(backdrop.red() * (1 - a) + fill.red() * a)),
                int(std::lround(backdrop.green() * (1 - a) + fill.green() * a)),
                int(std::lround(backdrop.blue() * (1 - a) + fill.blue() * a)));
        }());
        const QRect supportRect = rectIn(dialog->entry(QStringLiteral("support")), window.get());
        EXPECT_EQ(top.pixelColor(supportRect.right() - 6, supportRect.center().y()).rgb(), backdrop.rgb());

        // The page 20 + 20 units in from the right side's left edge, cards in the card colour.
        SettingsPage* page = dialog->settingsPage();
        SpCard* card = page->accountCard();
        const QRect cardRect = rectIn(card, window.get());
        EXPECT_NEAR(cardRect.left(), panel.left() + 180 + 1 + 18 + 18, 1);
        EXPECT_EQ(top.pixelColor(cardRect.center().x(), cardRect.top() + 3).rgb(), card->look().card.toQColor().rgb());
        EXPECT_EQ(card->rows().size(), 3);
        // The scroll bar always shows, thin, at the panel's right edge.
        QScrollBar* scrollBar = dialog->scrollArea()->verticalScrollBar();
        EXPECT_TRUE(scrollBar->isVisible());
        EXPECT_EQ(scrollBar->width(), WAppStyle::kScrollBarWidth);
        EXPECT_NEAR(rectIn(scrollBar, window.get()).right(), panel.right() - 1, 1);

        // The see-all link at the apps heading's right end, the list's icons 44 units.
        const QRect seeAll = rectIn(page->seeAll(), window.get());
        const QRect appsCard = rectIn(page->appsCard(), window.get());
        EXPECT_NEAR(seeAll.right(), appsCard.right(), 1);
        EXPECT_EQ(page->appsHeading()->text(), page->appsHeading()->text().toUpper());

        dialog->scrollToSection(QStringLiteral("apps"));
        WUiClock::instance().advance(220);
        drain();
        const QImage apps
            = testsupport::writeSnapshot(window.get(), QStringLiteral("after_settings_window_apps_") + mode);
        ASSERT_FALSE(apps.isNull());
        EXPECT_EQ(dialog->activeSection(), QStringLiteral("apps"));
        const QRect appsEntry = rectIn(dialog->entry(QStringLiteral("apps")), window.get());
        EXPECT_NE(apps.pixelColor(appsEntry.right() - 6, appsEntry.center().y()).rgb(), backdrop.rgb());
        // The footer shows in full at the bottom of the scrolled page.
        const QRect links = rectIn(page->links().first(), window.get());
        EXPECT_LT(links.bottom(), panel.bottom());
    }
}

TEST_F(SettingsSnapshotTest, ASubPageWindowOverTheSettingsWindow)
{
    for (const bool dark : { false, true }) {
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(mode.toStdString());
        reopen(dark);
        auto* body = new QWidget;
        auto* page = new PageLayout({ .title = QStringLiteral("Plain page"), .body = body });
        spawn(dialog->settingsPage()->pushSettingsSubPage(page), "test.subPage");
        drain();
        const QImage image
            = testsupport::writeSnapshot(window.get(), QStringLiteral("after_settings_sub_page_window_") + mode);
        ASSERT_FALSE(image.isNull());
        auto* subPage = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
        ASSERT_NE(subPage, nullptr);
        const QRect panel = rectIn(subPage, window.get());
        EXPECT_EQ(panel.size(), QSize(648, 680));
        EXPECT_NEAR(panel.center().x(), 640, 1);
        // The page's standard frame with its back control and title.
        ASSERT_NE(page->titleText(), nullptr);
        EXPECT_EQ(page->titleText()->text(), QStringLiteral("Plain page"));
        ASSERT_NE(page->backControl(), nullptr);
        EXPECT_LT(rectIn(page->backControl(), window.get()).left() - panel.left(), 60);
        // Inside the panel the page's background. The settings window lies wholly beneath it; beside
        // both, the window is darkened by both barriers.
        EXPECT_EQ(image.pixelColor(panel.center().x(), panel.bottom() - 30).rgb(),
            myColorTheme().background.toQColor().rgb());
        EXPECT_TRUE(panel.contains(rectIn(dialog, window.get())));
        const QColor behind = window->palette().color(QPalette::Window);
        EXPECT_NEAR(image.pixelColor(20, 20).red(), behind.red() * 0.65 * 0.65, 2);
    }
}

} // namespace
