#include "sheets_fixture.h"

#include "kit/ui/w_alert_views.h"
#include "ui_kit/sheets/common_share_sheet.h"

namespace {

class CommonShareSheetTest : public SheetsTest { };

const QList<CommonShareItem>& shareItems()
{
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
    auto* sheet = top<WActionSheetView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->optionButtons().size(), 3);
    tap(sheet->optionButtons().at(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return chosen->done; }));
    ASSERT_TRUE(chosen->value && *chosen->value);
    EXPECT_EQ(**chosen->value, shareItems().at(2));

    auto dismissed = testsupport::watch(CommonShareSheet::show(page, shareItems()));
    tapBarrier();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dismissed->done; }));
    EXPECT_EQ(*dismissed->value, std::nullopt);
}
