/*
 * Draws the notebook page's top and bottom bars offscreen in light and dark, writes the pictures
 * out and measures pixels where an edge or a leftover line of text must not show. The theme mode
 * and the configuration flag are set before the widgets are built. The bottom bar is not part of
 * the page's layout: it is placed by hand once the page has its size, and the picture is taken
 * after that. Within a pass the page is declared after the theme mode, so it is destroyed first.
 */
#include "bars_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "kit/w_keys.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/bars/dp_top.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "support/pixels.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

using namespace notebookstest;

namespace {

class BarsSnapshotTest : public BarsFixture {
protected:
    // Every embedded call creates a new leading widget, so one result must not be used for two
    // bars.
    static DpTop::Params topParams(bool embedded)
    {
        NotebookModel model = notebook(9, "Quarterly planning with the design and platform teams");
        model.stat = 1;
        // The list holds just the current source: from two sources on the bar would lose its share
        // button.
        SourceModel source;
        source.id = 1;
        source.type = QStringLiteral("text2");
        return { .notebook = model,
            .source = source,
            .sources = { source },
            .macEmbedded = embedded,
            .leading = embedded ? new MacEmbeddedNavLeading([] {}) : nullptr };
    }

    // Note-like lines filling a page, with the bar floating over its foot.
    static QWidget* pageWithBottom(bool sheetShowing)
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 16, 24, 16);
        // 22 lines are there to fill the page down to its foot, so that text runs behind the
        // floating bar.
        for (int i = 0; i < 22; ++i) {
            column->addWidget(new WText(QStringLiteral("%1. The launch moves to May; QA needs two more weeks and the "
                                                       "press embargo moves with it.")
                                            .arg(i + 1),
                { .style = myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text }) }));
        }
        column->addStretch(1);
        // The bar is a child of the page but is not added to the column, so the layout neither
        // moves it nor makes room for it.
        auto* bar = new DetailsPageBottom({ .sheetShowing = sheetShowing }, page);
        bar->setObjectName(QStringLiteral("bottom"));
        return page;
    }
    // Sets the bar's top to the page height less the bar height and spans the full width. It reads
    // the page's current size, so it has to be called again after a resize. Raising the bar keeps
    // it above the text lines.
    static void placeBottom(QWidget* page)
    {
        auto* bar = page->findChild<DetailsPageBottom*>("bottom");
        const int h = int(DetailsPageBottom::height());
        bar->setGeometry(0, page->height() - h, page->width(), h);
        bar->raise();
    }
    // The page above, shown at `size` on the theme's background with its bar placed at its foot.
    static std::unique_ptr<QWidget> shownPageWithBottom(bool sheetShowing, QSize size)
    {
        std::unique_ptr<QWidget> page(pageWithBottom(sheetShowing));
        testsupport::fillThemeBackground(*page);
        page->resize(size);
        // The page is laid out and can be painted as if visible, but no window appears on the
        // display.
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->show();
        // Lets the layout settle at the new size before the bar is placed on top.
        QApplication::processEvents();
        placeBottom(page.get());
        return page;
    }
};

} // namespace

TEST_F(BarsSnapshotTest, TopBarEmbeddedAndPlain)
{
    Ui::snapshotBoth(
        "notebooks_top_bar",
        [] {
            // A builder is passed instead of a finished page, so that a new page can be built for
            // each theme.
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->addWidget(new DpTop(topParams(true)));
            column->addWidget(new DpTop(topParams(false)));
            column->addStretch(1);
            return page;
        },
        QSize(720, 220));
}

TEST_F(BarsSnapshotTest, TopBarMenuOpen)
{
    for (const bool dark : { false, true }) {
        // A null switcher in the light pass leaves the fixture's own theme in force.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        ui.openNavigator(QSize(720, 480));
        // The navigator was opened anew just above, so the key must be pointed at it again, or it
        // would still refer to the one from before.
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
        auto* column = new QVBoxLayout(ui.page);
        auto* bar = new DpTop(topParams(true));
        column->addWidget(bar);
        column->addStretch(1);
        // Lays the bar out first, so that the menu opens against a button that has its final
        // position.
        QApplication::processEvents();
        bar->menu()->open();
        QApplication::processEvents();
        ASSERT_TRUE(bar->menu()->isOpen());
        // The navigator is drawn and not only the page, because the menu opens over the page.
        const QImage image = testsupport::writeSnapshot(
            ui.navigator.get(), dark ? "notebooks_top_bar_menu.dark" : "notebooks_top_bar_menu.light");
        EXPECT_FALSE(image.isNull());
    }
}

TEST_F(BarsSnapshotTest, BottomBarBothStylesSheetClosedAndOpen)
{
    // Two styles, two sheet states and two themes make eight pictures.
    for (const bool glass : { false, true }) {
        useConfig(Json { { "use_ios26_widgets", glass } });
        for (const bool open : { false, true }) {
            for (const bool dark : { false, true }) {
                std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
                std::unique_ptr<QWidget> page = shownPageWithBottom(open, QSize(640, 420));
                // Gives transitions driven by the clock 300 ms to run on before the picture is
                // taken.
                WUiClock::instance().advance(300);
                QApplication::processEvents();
                const QString name = QStringLiteral("notebooks_bottom_bar_%1_%2.%3")
                                         .arg(glass ? "glass" : "gradient", open ? "sheet_open" : "sheet_closed",
                                             dark ? "dark" : "light");
                const QImage image = testsupport::writeSnapshot(page.get(), name);
                EXPECT_FALSE(image.isNull());
                // In the glass style an open sheet makes the whole bar transparent, so no blur
                // strips are expected there. The other three combinations of style and sheet must
                // draw some.
                if (!(glass && open)) {
                    EXPECT_GT(page->findChild<DetailsBlurBand*>()->stripsDrawn(), 0) << name.toStdString();
                }
            }
        }
    }
}

TEST_F(BarsSnapshotTest, NoHardEdgeBesideAskAiOnlyItsShadowFadingOut)
{
    for (const bool glass : { false, true }) {
        useConfig(Json { { "use_ios26_widgets", glass } });
        for (const bool dark : { false, true }) {
            // One even and one odd width, so that rounding in the layout is exercised both ways.
            for (const QSize size : { QSize(1000, 420), QSize(1281, 420) }) {
                const QString name
                    = QStringLiteral("notebooks_bottom_bar_ask_ai_edge_%1_%2.%3")
                          .arg(glass ? "glass" : "gradient", QString::number(size.width()), dark ? "dark" : "light");
                SCOPED_TRACE(name.toStdString());
                std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
                std::unique_ptr<QWidget> page = shownPageWithBottom(false, size);
                QApplication::processEvents();
                const QImage image = testsupport::writeSnapshot(page.get(), name);
                auto* bar = page->findChild<DetailsPageBottom*>();
                // Moves the button's rectangle into page coordinates, which double as picture
                // coordinates as long as the picture has one pixel per widget unit.
                const QRect ask(bar->askButton()->mapTo(page.get(), QPoint(0, 0)), bar->askButton()->size());
                // The band under the bar is even across: beside the button only a soft shadow may
                // fade out, with no step between neighbouring pixels (a cut-off shadow left a grey
                // sliver along the button's right side, square at its corners).
                const auto luma = [&](int x, int y) { return qGray(image.pixel(x, y)); };
                int steepest = 0;
                for (int y = ask.top(); y <= ask.bottom(); ++y) {
                    // Past the rounded corner near the top and bottom, right of the edge elsewhere.
                    const bool corner = y < ask.top() + 3 || y > ask.bottom() - 3;
                    // QRect::right() is the last column inside the button, so +1 is the first one
                    // outside. In the three rows at the top and at the bottom the scan starts two
                    // columns further in, where the rounding has already left the button. It
                    // compares x with x + 1 and so stops one short: on a page 1000 wide the last
                    // pair is 998 and 999.
                    for (int x = corner ? ask.right() - 2 : ask.right() + 1; x < page->width() - 1; ++x)
                        steepest = std::max(steepest, std::abs(luma(x + 1, y) - luma(x, y)));
                }
                // A soft shadow changes by at most 3 of 255 grey levels per pixel, while a cut
                // edge would jump further in a single step.
                EXPECT_LE(steepest, 3);
                // Off the button by the bar's margin, the band's own colour.
                const QColor band = image.pixelColor(page->width() - 2, ask.center().y());
                // Both samples come from the same row, so a change of the band's colour from top
                // to bottom cannot affect the result.
                EXPECT_LE(testsupport::channelDistance(image.pixelColor(ask.right() + 20, ask.center().y()), band), 2);
            }
        }
    }
}

// Notes scrolling under the bar fade out above its buttons: from the buttons' middle down, beside
// and between them, only the page's background shows, in both themes.
TEST_F(BarsSnapshotTest, NothingOfANoteShowsBesideOrUnderTheButtons)
{
    useConfig(Json { { "use_ios26_widgets", false } });
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        std::unique_ptr<QWidget> page = shownPageWithBottom(false, QSize(640, 420));
        QApplication::processEvents();
        const QImage image = testsupport::writeSnapshot(
            page.get(), QStringLiteral("notebooks_bottom_bar_covers_notes.%1").arg(dark ? "dark" : "light"));
        auto* bar = page->findChild<DetailsPageBottom*>();
        const QRect ask(bar->askButton()->mapTo(page.get(), QPoint(0, 0)), bar->askButton()->size());
        // Read while this pass's theme mode is still in force, as the colour differs between the
        // two.
        const QColor background = myColorTheme().background.toQColor();
        const QRect templates(bar->templatesButton()->mapTo(page.get(), QPoint(0, 0)), bar->templatesButton()->size());
        // Keeps the largest distance found. The scan below stays within the column's side margins
        // of 24, where text can run, and leaves out each button with 8 pixels around it for the
        // densest part of its shadow.
        int worst = 0;
        // Where the lines of text run, off the buttons, from their middle down: at most the
        // buttons' soft shadows (a line of text differs by far more).
        for (int y = ask.center().y(); y < page->height(); ++y)
            for (int x = 24; x < page->width() - 24; ++x)
                if (!ask.adjusted(-8, -8, 8, 8).contains(x, y) && !templates.adjusted(-8, -8, 8, 8).contains(x, y))
                    worst = std::max(worst, testsupport::channelDistance(image.pixelColor(x, y), background));
        EXPECT_LE(worst, 30) << (dark ? "dark" : "light");
    }
}
