/*
 * Tests the share sheet in its two uses: shown over a page, where it answers with the tapped item
 * or with nothing, and built directly with callbacks. In the first use the answer arrives after
 * the route closes, so the tests wait for it. In the second, taps on a tile and on its extra
 * control must reach separate callbacks.
 */
#include "kit/kit_message_keys.h"
#include "sheets_fixture.h"

#include "kit/ui/w_alert_views.h"
#include "support/offscreen.h"
#include "ui_kit/sheets/common_share_sheet.h"

#include <QLabel>

namespace {

class CommonShareSheetTest : public SheetsTest { };

const QList<CommonShareItem>& shareItems()
{
    // The first and third items share an id, so a lookup by id alone would return the wrong row
    // for the third tile.
    static const QList<CommonShareItem> items {
        { "photos", "Upload image", "🌁" },
        { "files", "Choose a file", "" },
        { "photos", "Same id, second row", "" },
    };
    return items;
}

} // namespace

TEST_F(CommonShareSheetTest, AnswersTheTappedChoiceOrNone)
{
    auto chosen = testsupport::watch(CommonShareSheet::show(page, shareItems(), QString("Add image")));
    auto* sheet = top<CommonShareSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QString("Add image"));
    ASSERT_EQ(sheet->tiles().size(), 3);
    tapInside(sheet->tiles().at(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return chosen->done; }));
    // There are two levels: the outer value is set when the sheet finishes, the inner one only
    // when an item was chosen.
    ASSERT_TRUE(chosen->value && *chosen->value);
    EXPECT_EQ(**chosen->value, shareItems().at(2));
    EXPECT_EQ(routeCount(), 1);

    auto dismissed = testsupport::watch(CommonShareSheet::show(page, shareItems()));
    ASSERT_NE(top<CommonShareSheet>(), nullptr);
    EXPECT_EQ(top<CommonShareSheet>()->title(), wTr(Msg::commonShare));
    tapBarrier();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dismissed->done; }));
    // Tapping the barrier still finishes the sheet, so the outer value is set while the inner one
    // is empty.
    EXPECT_EQ(*dismissed->value, std::nullopt);
}

TEST_F(CommonShareSheetTest, TilesCallTheirCallbackAndMoreCallsOnlyTheMoreCallback)
{
    QStringList actions;
    QStringList mores;
    CommonShareSheet sheet({
        .items = { { .id = "pdf", .title = "PDF", .icon = "📄", .showMore = true }, { "notes", "Notes", "" } },
        .onAction = [&](const CommonShareItem& item) { actions << item.id; },
        .onMore = [&](const CommonShareItem& item) { mores << item.id; },
    });
    testsupport::showOffscreen(&sheet, QSize(400, 300));
    EXPECT_EQ(sheet.title(), wTr(Msg::commonShare));
    EXPECT_EQ(sheet.header(), nullptr);
    ASSERT_EQ(sheet.tiles().size(), 2);
    ASSERT_NE(sheet.moreControls().at(0), nullptr);
    // The list keeps one entry per tile, null where showMore is off, so the indexes match those of
    // the tiles.
    EXPECT_EQ(sheet.moreControls().at(1), nullptr);

    tapInside(sheet.moreControls().at(0));
    EXPECT_EQ(mores, QStringList { "pdf" });
    EXPECT_TRUE(actions.isEmpty());
    // Tapped in reverse order, so the recorded actions show the order of taps and not that of the
    // rows.
    tapInside(sheet.tiles().at(1));
    tapInside(sheet.tiles().at(0));
    EXPECT_EQ(actions, QStringList({ "notes", "pdf" }));
    EXPECT_EQ(mores.size(), 1);

    // A header builder gets the sheet and its view goes above the tiles.
    CommonShareSheet titled({ .title = QString("Export"),
        .items = { { .id = "pdf", .title = "PDF", .showMore = true } },
        .header = [](QWidget*) { return new QLabel("card"); } });
    EXPECT_EQ(titled.title(), QString("Export"));
    ASSERT_NE(titled.header(), nullptr);
    // No more callback: the control does nothing.
    tapInside(titled.moreControls().at(0));
}
