/*
 * Checks which switches the sheet for sharing a transcript offers and what it answers when
 * continued or dismissed. The first part builds the sheet directly and reads its rows; the second
 * opens it over a page, taps through it and waits for the answer.
 */
#include "sheets_fixture.h"

#include "ui_kit/sheets/transcript_sheet.h"

namespace {

class TranscriptSheetTest : public SheetsTest { };

} // namespace

TEST_F(TranscriptSheetTest, OffersOnlyTheAskedOptionsAndAnswersTheirValues)
{
    const struct {
        bool title;
        bool timestamp;
        QStringList keys;
    } cases[] = {
        { false, false, { "sheet.share.with_watermark" } },
        { true, false, { "sheet.share.with_title", "sheet.share.with_watermark" } },
        { true, true, { "sheet.share.with_timestamp", "sheet.share.with_title", "sheet.share.with_watermark" } },
    };
    for (const auto& c : cases) {
        TranscriptSheet sheet({ "pdf", "PDF", "" }, c.title, c.timestamp);
        EXPECT_EQ(sheet.rowKeys(), c.keys);
        // The offered rows do not change the starting values: timestamp off, watermark and title
        // on, even where a row is hidden.
        EXPECT_EQ(sheet.current(), (TranscriptSheetResult { "pdf", false, true, true }));
    }

    // Watermark off, then Continue: the answer says so; the title not offered stays on.
    auto answer = testsupport::watch(TranscriptSheet::show(page, { "pdf", "PDF", "" }, false, false));
    auto* sheet = navigator->findChild<TranscriptSheet*>();
    ASSERT_NE(sheet, nullptr);
    tapInside(sheet->rows().at(0));
    EXPECT_FALSE(sheet->current().withWatermark);
    tapInside(sheet->continueButton());
    ASSERT_TRUE(settled(answer));
    // Two layers are checked: the outer value says that an answer came, the inner one that it
    // holds a result. A dismissed sheet answers with the inner one empty.
    ASSERT_TRUE(answer->value && answer->value->has_value());
    EXPECT_EQ(**answer->value, (TranscriptSheetResult { "pdf", false, false, true }));
    EXPECT_EQ(routeCount(), 1);

    // Dismissed: nothing.
    auto dismissed = testsupport::watch(TranscriptSheet::show(page, { "pdf", "PDF", "" }, true, false));
    tapBarrier();
    ASSERT_TRUE(settled(dismissed));
    EXPECT_EQ(*dismissed->value, std::nullopt);
}
