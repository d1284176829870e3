// The timeline page with groups and empty, light and dark, for review; with the look it resolves.
#include "timeline_fixture.h"

#include "kit/theme/w_theme_mode_switcher.h"
#include "notes/actions/action_group.h"
#include "shell/layout/mac_desktop_content.h"
#include "support/snapshot.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/tiles/empty.h"

#include <QPointer>

using namespace timelinetest;

namespace {

// Writes images of the timeline page through testsupport::writeSnapshot and samples their pixels
// against the colours TimelinePage::look() gives for the theme in force. The tests fill the store
// first and open a page afterwards, because a page shows the store as it stood at opening. A
// WThemeModeSwitcher over this store sets the theme; the store loads nothing and drops what is
// saved, so no mode carries over from one switcher to the next. Pages are popped and events
// drained while their switcher is still alive.
class TimelineModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

using TimelineSnapshotTest = TimelineFixture;

// Within a few levels per channel: edges and shadows blend a little into a panel's colour.
bool timelineNear(const QColor& a, const QColor& b)
{
    // The limit is inclusive and holds per channel: 250 against 246 passes, 250 against 245 fails.
    // Alpha is not compared.
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4
        && std::abs(a.blue() - b.blue()) <= 4;
}

} // namespace

TEST_F(TimelineSnapshotTest, GroupsAndEmptyInLightAndDark)
{
    // Snippets, times and titles are parallel arrays read with one index, so an entry added to one
    // needs its partner in the others.
    const char* snippets[] = {
        "Agreed to ship the planner on Friday; Dana owns the budget review and the hiring plan.",
        "Chapter 3 covers enzyme kinetics.",
        "Weekly sync: the release slips a week while the sign-in flow is reworked, and support gets a new rota.",
        "Call with the landlord about the lease renewal.",
    };
    // In Tokyo, nine hours ahead, these are 11:00 and 10:00 on March 10, 15:00 on March 9 and
    // 15:00 on March 2: three local days, the first with two cards.
    const WDateTime times[] = { *WDateTime::utc(2026, 3, 10, 2), *WDateTime::utc(2026, 3, 10, 1),
        *WDateTime::utc(2026, 3, 9, 6), *WDateTime::utc(2026, 3, 2, 6) };
    const char* titles[] = { "Planning", "Biology lecture", "Team weekly", "Lease" };

    // Empty in both themes first, then the store filled.
    for (const bool dark : { false, true }) {
        // Declared ahead of the page and scoped to the pass, so the dark theme is in force before
        // the page is built and until it is popped. The light pass leaves it null and runs in the
        // theme already in force.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<TimelineModeStore>());
        TimelinePage* empty = open(QSize(900, 640));
        // The variable empty is the page itself; the message widget is the Empty child looked up
        // here.
        ASSERT_NE(empty->findChild<Empty*>(), nullptr);
        const QImage image
            = testsupport::writeSnapshot(root, QStringLiteral("timeline_empty_%1").arg(dark ? "dark" : "light"));
        ASSERT_FALSE(image.isNull());
        WNavigatorUtils::safePop(empty);
        kittest::drainEvents();
    }
    for (int i = 0; i < 4; ++i)
        await(provider->addToLocal(
            timelineNotebook(20 + i, times[i], QString::fromUtf8(snippets[i]), QString::fromUtf8(titles[i]))));

    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<TimelineModeStore>());
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Read after the switcher is made, since the look is resolved from the current theme.
        const TimelinePage::Look look = TimelinePage::look();
        EXPECT_EQ(look.footerColor, dark ? myColorTheme().sheet : myColorTheme().neutral6);
        EXPECT_EQ(look.cardColor, myColorTheme().neutral9);

        // Wide enough for two columns of cards.
        TimelinePage* page = open(QSize(1400, 760));
        // One grid per local day, so four notebooks give three.
        ASSERT_EQ(page->grids().size(), 3);
        EXPECT_EQ(page->grids().first()->crossAxisCount(), 2);
        const QImage image = testsupport::writeSnapshot(root, QStringLiteral("timeline_groups_%1").arg(theme));
        ASSERT_FALSE(image.isNull());

        // The footer's panel and a card's panel are painted in the resolved colours.
        const QPoint footerPoint = page->footer()->mapTo(root, QPoint(page->footer()->width() / 2, 4));
        // The point is in root's logical units and the image in device pixels, hence the scaling:
        // at a ratio of 2, (700, 720) is read at (1400, 1440). The sample lies 4 units below the
        // footer's top edge.
        EXPECT_TRUE(timelineNear(image.pixelColor(footerPoint * image.devicePixelRatio()), look.footerColor.toQColor()))
            << theme.toStdString();
        QWidget* card = page->grids().first()->itemWidget(0);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(page->grids().first()->crossAxisCount(), MacDesktopContent::notesCrossAxisCount(page));
        const QPoint cardPoint = card->mapTo(root, QPoint(card->width() - 12, card->height() / 2));
        EXPECT_TRUE(timelineNear(image.pixelColor(cardPoint * image.devicePixelRatio()), look.cardColor.toQColor()))
            << theme.toStdString();
        // Day labels sit 24 units apart group to group, the grid 8 below its label.
        const QList<WText*> labels = page->findChildren<WText*>(QStringLiteral("dayLabel"));
        ASSERT_EQ(labels.size(), 3);
        // QRect::bottom() is top plus height minus 1, so one more is taken off to get the true
        // gap: a label at 0 with height 20 has bottom 19, and a grid at 28 gives 28 - 19 - 1 = 8.
        EXPECT_NEAR(page->grids().first()->geometry().top() - labels[0]->geometry().bottom() - 1, look.labelGap, 1);
        EXPECT_NEAR(labels[1]->geometry().top() - page->grids().first()->geometry().bottom() - 1, look.groupSpacing, 1);

        WNavigatorUtils::safePop(page);
        kittest::drainEvents();
    }
}

TEST_F(TimelineSnapshotTest, AnotherThemeBuildsThePageAgainAsIfOpenedInIt)
{
    const WDateTime times[] = { *WDateTime::utc(2026, 3, 10, 2), *WDateTime::utc(2026, 3, 9, 6) };
    for (int i = 0; i < 2; ++i)
        await(provider->addToLocal(timelineNotebook(
            30 + i, times[i], QStringLiteral("Snippet %1 of the notebook.").arg(i), QStringLiteral("Notebook %1").arg(i))));
    // Light is set explicitly, so the starting colours do not depend on the theme the test begins
    // in.
    auto mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::light, std::make_shared<TimelineModeStore>());
    TimelinePage* page = open(QSize(1200, 700));
    // A QPointer turns null when its widget is destroyed, which lets the test see the card go
    // without touching freed memory.
    const QPointer<QWidget> lightCard = page->grids().first()->itemWidget(0);
    ASSERT_FALSE(lightCard.isNull());
    // Copied before the switch, because myColorTheme() answers for the mode in force when it is
    // called.
    const QColor lightText = myColorTheme().text.toQColor();
    mode->setMode(WThemeMode::dark);
    kittest::drainEvents();
    // Widgets released with deleteLater() wait for a DeferredDelete event; sending those events
    // here destroys the old cards before the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lightCard.isNull()) << "the cards are built again";
    const QImage image = testsupport::writeSnapshot(root, QStringLiteral("timeline_switched_dark"));
    ASSERT_EQ(page->grids().size(), 2);
    // As opened in the dark theme: the cards, the footer and every text in its colours.
    const TimelinePage::Look look = TimelinePage::look();
    QWidget* card = page->grids().first()->itemWidget(0);
    ASSERT_NE(card, nullptr);
    const QPoint cardPoint = card->mapTo(root, QPoint(card->width() - 12, card->height() / 2));
    EXPECT_TRUE(timelineNear(image.pixelColor(cardPoint * image.devicePixelRatio()), look.cardColor.toQColor()));
    const QPoint footerPoint = page->footer()->mapTo(root, QPoint(page->footer()->width() / 2, 4));
    EXPECT_TRUE(timelineNear(image.pixelColor(footerPoint * image.devicePixelRatio()), look.footerColor.toQColor()));
    for (const WText* text : page->findChildren<WText*>()) {
        // Texts whose style sets no colour are skipped. For the rest, a colour still equal to the
        // light theme's text colour would mean the text was not built again; rgb() ignores alpha
        // in that comparison.
        if (text->effectiveStyle().color) {
            EXPECT_NE(text->effectiveColor().rgb(), lightText.rgb()) << text->text().toStdString();
        }
    }
    WNavigatorUtils::safePop(page);
    kittest::drainEvents();
}
