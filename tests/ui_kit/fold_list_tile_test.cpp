/*
 * Tests folder rows: which actions they offer, how selection changes their colours, and how they
 * look in both themes. An editable row has two ways to act on it, a "more" button with a pop-up
 * menu and a context menu, and both end in the same onAction callback. The tests call these menus
 * directly instead of clicking through them.
 */
#include "sheets_fixture.h"

#include "support/snapshot.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/tiles/t_fold_list_tile.h"
#include "support/themed_background.h"

#include <QAction>
#include <QMenu>

namespace {

class FoldListTileTest : public SheetsTest { };

} // namespace

TEST_F(FoldListTileTest, EditableRowsOfferEditAndDeleteOthersNothing)
{
    QStringList actions;
    int taps = 0;
    // Not editable, so neither menu is created and both accessors return null.
    TFoldListTile plain({ .title = "All notebooks", .subtitle = "3 notebooks", .avatar = "📓", .onTap = [&] { ++taps; } });
    EXPECT_EQ(plain.moreButton(), nullptr);
    EXPECT_EQ(plain.contextMenu(), nullptr);

    TFoldListTile editable({ .title = "Work",
        .subtitle = "1 notebook",
        .avatar = "📂",
        .editable = true,
        .onAction = [&](const QString& id) { actions.append(id); } });
    ASSERT_NE(editable.moreButton(), nullptr);
    QStringList ids;
    for (const WPopupMenuItem& item : editable.moreButton()->entries())
        ids.append(item.id);
    EXPECT_EQ(ids, QStringList({ "edit", WPopupMenuItem::kDividerId, "delete" }));
    // Hands the divider's id straight to the callback, as if it had been chosen. The tile must
    // drop it: the final list holds only "delete" from here and "edit" from the context menu.
    editable.moreButton()->params().onChanged(WPopupMenuItem::kDividerId);
    editable.moreButton()->params().onChanged("delete");

    ASSERT_NE(editable.contextMenu(), nullptr);
    QMenu* menu = editable.contextMenu()->buildMenu();
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, QStringList({ "Edit", "Delete" }));
    menu->actions().first()->trigger();
    EXPECT_EQ(actions, QStringList({ "delete", "edit" }));
}

TEST_F(FoldListTileTest, SelectedRowsAreTintedAndOutlined)
{
    const TFoldListTile::Look plain = TFoldListTile::resolveLook(false);
    const TFoldListTile::Look selected = TFoldListTile::resolveLook(true);
    EXPECT_EQ(plain.border.alpha(), 0);
    EXPECT_EQ(plain.background, myColorTheme().sheet);
    EXPECT_EQ(selected.background, myColorTheme().text.withOpacity(0.05));
    EXPECT_EQ(selected.border, myColorTheme().text.withOpacity(0.1));
    // Held until the end of the test; myColorTheme() is called again below because its colours now
    // differ.
    auto dark = darkMode();
    EXPECT_EQ(TFoldListTile::resolveLook(true).background, myColorTheme().text.withOpacity(0.2));
    EXPECT_EQ(TFoldListTile::resolveLook(false).background, myColorTheme().text.withOpacity(0.1));
}

TEST_F(FoldListTileTest, SnapshotsInLightAndDark)
{
    for (const bool dark : { false, true }) {
        // Declared outside the if so that dark mode lasts for the whole pass, and before the host
        // so that the host is destroyed first.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = darkMode();
        QWidget host;
        testsupport::fillThemeBackground(host);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        column->addWidget(new TFoldListTile({ .title = "All notebooks", .subtitle = "12 notebooks", .selected = true, .avatar = "📓" }));
        column->addWidget(new TFoldListTile({ .title = "Lectures", .subtitle = "4 notebooks", .avatar = "📂", .editable = true }));
        column->addWidget(new TFoldListTile({ .title = "A folder with a rather long name that does not fit on one line",
            .subtitle = "1 notebook",
            .avatar = "📂",
            .editable = true }));
        host.resize(420, 280);
        showOffscreen(&host);
        // The theme is part of the name, so the second pass does not overwrite the first image.
        const QImage image = testsupport::writeSnapshot(&host, QString("ui_kit_fold_tiles_%1").arg(dark ? "dark" : "light"));
        EXPECT_FALSE(image.isNull());
    }
}
