/*
 * Opens a themed popup menu from four anchors, in light and in dark mode, and checks where the
 * panel lands and how its edge is painted. Each case starts a fresh navigator, places the menu on
 * its page, opens it and waits for the panel. It then compares the panel's rectangle with the
 * anchor's and samples pixels from a snapshot. The menu is popped before the next case, so no open
 * panel carries over.
 */
#include "sheets_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_popup_menu.h"

namespace {

using testsupport::blendOver;
using testsupport::channelDistance;

class PopupMenuPlacementTest : public SheetsTest {
protected:
    // A themed menu whose anchor lies at `at` on the page.
    TPopupMenu* menuAt(QPoint at)
    {
        auto* menu = new TPopupMenu({ .items = QList<WPopupMenuItem> { WPopupMenuItem::edit(),
                                          WPopupMenuItem::make("move", "Move", QString("folder")),
                                          WPopupMenuItem::divider(), WPopupMenuItem::deleteItem() } },
            page);
        // The anchor needs its size before it opens, because the test measures the panel against
        // the anchor's right and bottom edges.
        menu->adjustSize();
        menu->move(at);
        menu->show();
        QApplication::processEvents();
        return menu;
    }
};

} // namespace

TEST_F(PopupMenuPlacementTest, MenusNearAnEdgeOpenWholeInsideTheWindowWithTheirBorder)
{
    struct Case {
        const char* name;
        QPoint anchor;
        bool endsAtAnchorRight; // flipped to open leftwards
        bool above; // flipped upwards
    };
    const Case cases[] = {
        { "top_left", QPoint(40, 40), false, false },
        { "top_right", QPoint(1250, 20), true, false },
        { "bottom_right", QPoint(1244, 768), true, true },
        { "bottom_left", QPoint(12, 760), false, true },
    };
    for (const bool dark : { false, true }) {
        // Created before the style is read and held through the inner loop, so the expected
        // colours and the painted menu come from the same mode.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        const WPopupMenuStyle style = TPopupMenu::themedStyle();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            openNavigator();
            TPopupMenu* menu = menuAt(c.anchor);
            menu->open();
            // Both conditions are needed and the check must abort on failure: menuView() is
            // dereferenced right below.
            ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isOpen() && menu->menuView(); }));
            QApplication::processEvents();
            const QRect panel = menu->menuView()->geometry();
            const QRect anchor(menu->mapTo(navigator.get(), QPoint(0, 0)), menu->size());

            // Whole inside the window, off its edges by the popup margin.
            EXPECT_TRUE(navigator->rect().adjusted(8, 8, -8, -8).contains(panel))
                << panel.x() << "," << panel.y() << " " << panel.width() << "x" << panel.height();
            EXPECT_EQ(panel.width(), std::lround(180_w));
            if (c.endsAtAnchorRight)
                EXPECT_EQ(panel.right(), anchor.right());
            else
                EXPECT_EQ(panel.left(), anchor.left());
            if (c.above)
                EXPECT_LT(panel.bottom(), anchor.top());
            else
                EXPECT_GT(panel.top(), anchor.bottom());

            const QImage image = testsupport::writeSnapshot(
                navigator.get(), QStringLiteral("ui_kit_popup_menu_%1.%2").arg(c.name, dark ? "dark" : "light"));
            ASSERT_TRUE(image.rect().contains(panel));
            // The hairline border along both sides and the bottom, over the menu's surface.
            const QColor surface = style.backgroundColor.toQColor();
            // The border is neutral1 at 10% opacity, so the expected pixel is its blend over the
            // surface.
            const QColor border = blendOver(wWithOpacity(myColorTheme().neutral1, 0.1).toQColor(), surface);
            const int midY = panel.center().y();
            // QRect's right() and bottom() are the last pixels inside the rectangle, so these
            // points fall on the hairline and not beside it.
            for (const QPoint& edge : { QPoint(panel.left(), midY), QPoint(panel.right(), midY),
                     QPoint(panel.center().x(), panel.bottom()) }) {
                EXPECT_LE(channelDistance(image.pixelColor(edge), border), 2)
                    << edge.x() << "," << edge.y() << " " << image.pixelColor(edge).name().toStdString();
            }
            // Gives the check above its force: were the two colours nearly equal, plain surface
            // would pass for a border within the tolerance of 2.
            EXPECT_GT(channelDistance(border, surface), 10);
            // Rounded corners: the box's corner pixels lie outside the rounded panel.
            for (const QPoint& corner : { panel.topLeft(), panel.topRight(), panel.bottomRight() })
                EXPECT_GT(channelDistance(image.pixelColor(corner), surface), 3) << corner.x() << "," << corner.y();

            WNavigatorUtils::safePop(menu->menuView());
            ASSERT_TRUE(testsupport::waitUntil([&] { return !menu->isOpen(); }));
        }
    }
}
