#include "note_media_fixture.h"
#include "notes_view_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_navigator_utils.h"
#include "notes/actions/note_card_share.h"
#include "notes/model/note_share_links.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/transcript_sheet.h"

#include <QApplication>
#include <QTest>

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

// Records the PDF it is asked for.
class NoteExportSheetPdf : public ExportServices {
public:
    QCoro::Task<void> convertAndShare(QString markdown, std::optional<QString> date, std::optional<QString> title,
        QString fileName, bool withWatermark) override
    {
        Q_UNUSED(markdown);
        Q_UNUSED(date);
        calls.append({ title, fileName, withWatermark });
        co_return;
    }
    struct Call {
        std::optional<QString> title;
        QString fileName;
        bool withWatermark = true;
    };
    QList<Call> calls;
};

class NoteExportSheetTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        pdf = std::make_shared<NoteExportSheetPdf>();
        Services::set<ExportServices>(pdf);
    }

    // The export sheet on top, once it shows.
    CommonShareSheet* openSheet()
    {
        CommonShareSheet* found = nullptr;
        waitUntil([&] {
            WRoute* route = navigator->currentRoute();
            found = route ? route->view()->findChild<CommonShareSheet*>() : nullptr;
            if (!found && route)
                found = qobject_cast<CommonShareSheet*>(route->view());
            return found != nullptr;
        });
        return found;
    }
    TranscriptSheet* openOptions()
    {
        TranscriptSheet* found = nullptr;
        waitUntil([&] {
            WRoute* route = navigator->currentRoute();
            found = route ? qobject_cast<TranscriptSheet*>(route->view()) : nullptr;
            if (!found && route)
                found = route->view()->findChild<TranscriptSheet*>();
            return found != nullptr;
        });
        return found;
    }
    // A press and release on whatever is shown at that point of `view`, as a pointer would.
    static void tap(QWidget* view, std::optional<QPoint> at = std::nullopt)
    {
        const QPoint point = at.value_or(view->rect().center());
        QWidget* target = view->childAt(point);
        if (!target)
            target = view;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view, point));
        QApplication::processEvents();
    }
    // A tile's own area, away from its "more" control.
    static void tapTile(QWidget* tile) { tap(tile, QPoint(tile->width() / 2, tile->height() / 2)); }

    std::shared_ptr<NoteExportSheetPdf> pdf;
};

} // namespace

TEST_F(NoteExportSheetTest, TheSheetOffersTheKindsTargetsUnderTheWebShareCard)
{
    NoteModel note = seed(R"({"id":61,"key":1700000000061,"nid":5,"title":"Plan","updated_time":"2025-03-01T10:00:00"})");
    NME::setStatByType(note, QStringLiteral("todo"));
    auto shown = testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), wTr("common.share"));
    EXPECT_EQ(sheet->tiles().size(), 4);
    for (QWidget* more : sheet->moreControls())
        EXPECT_NE(more, nullptr);
    auto* card = qobject_cast<NoteCardShare*>(sheet->header());
    ASSERT_NE(card, nullptr);
    // Never chosen: shared from the moment the sheet opens, the updated time kept.
    EXPECT_EQ(card->note().share_stat, 1);
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/61", "PUT") == 1; }));
    const Json sent = server.last("/rest/zub_notes/61", "PUT").json;
    EXPECT_EQ(sent.at("id"), 61);
    EXPECT_EQ(sent.at("share_stat"), 1);
    EXPECT_FALSE(sent.contains("updated_time"));
    EXPECT_FALSE(sent.contains("title"));
    EXPECT_EQ(provider->getItemByKey("1700000000061")->updated_time, note.updated_time);
    EXPECT_EQ(card->link(), NME::getShareLink(note));

    // The switch flips bit 0x1 only.
    card->toggle();
    EXPECT_EQ(card->note().share_stat, 0);
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/61", "PUT") == 2; }));
    EXPECT_EQ(server.last("/rest/zub_notes/61", "PUT").json.at("share_stat"), 0);
    WNavigatorUtils::safePop(host);
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));

    // A note only on this device has no web link to offer.
    NoteModel local = noteOf(R"({"id":-5,"key":1700000000062,"nid":5,"title":"Local","is_local":true})");
    shown = testsupport::watch(mixin->handleNoteExport(local));
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->header(), nullptr);
    EXPECT_EQ(sheet->tiles().size(), 3);
    WNavigatorUtils::safePop(host);
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
}

TEST_F(NoteExportSheetTest, ATileExportsAtOnceAndMoreAsksForTheOptionsFirst)
{
    NoteModel note = seed(R"({"id":63,"key":1700000000063,"nid":5,"title":"Cells","share_stat":1,"answer":"Body"})");
    testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);

    // "notes": the text with the watermark, through the share sheet; the sheet stays.
    tapTile(sheet->tiles().at(1));
    ASSERT_TRUE(waitUntil([&] { return !share->requests.empty(); }));
    EXPECT_TRUE(share->requests.back().text.value_or("").startsWith(NME::getContentToCopy(note, true).left(10)));
    EXPECT_EQ(openSheet(), sheet);

    // "more" of "pdf": the options step with title and watermark; Continue exports with them.
    tap(sheet->moreControls().at(2));
    TranscriptSheet* options = openOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList({ "sheet.share.with_title", "sheet.share.with_watermark" }));
    tap(options->rows().at(1));
    tap(options->continueButton());
    ASSERT_TRUE(waitUntil([&] { return pdf->calls.size() == 1; }));
    EXPECT_FALSE(pdf->calls.at(0).withWatermark);
    EXPECT_TRUE(pdf->calls.at(0).title.has_value());
    EXPECT_TRUE(pdf->calls.at(0).fileName.endsWith(" - " + NME::detailsDisplayTitle(note) + ".pdf"));
    EXPECT_EQ(navigator->routes().size(), 1);

    // Dismissed options bring the export sheet back 200 ms later on the kit's clock.
    testsupport::watch(mixin->handleNoteExport(note));
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    tap(sheet->moreControls().at(0));
    options = openOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList({ "sheet.share.with_watermark" }));
    tap(navigator->currentRoute()->layer(), QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
    WUiClock::instance().advance(NoteMixin::kExportSheetReopenMs - 1);
    QApplication::processEvents();
    EXPECT_EQ(navigator->routes().size(), 1);
    WUiClock::instance().advance(1);
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_EQ(navigator->routes().size(), 2);
}

TEST_F(NoteExportSheetTest, Snapshots)
{
    NoteModel note = seed(R"({"id":64,"key":1700000000064,"nid":5,"title":"Weekly plan","share_stat":1})");
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<notestest::NotesModeStore>());
        testsupport::fillThemeBackground(*host);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");

        testsupport::watch(mixin->handleNoteExport(note));
        ASSERT_NE(openSheet(), nullptr);
        EXPECT_FALSE(testsupport::writeSnapshot(overlayRoot, "note_export_sheet" + suffix).isNull());
        WNavigatorUtils::safePop(host);
        QApplication::processEvents();

        // The note page's menu, open under its anchor.
        auto* menu = qobject_cast<WPopupMenu*>(mixin->buildNoteTailing(note));
        ASSERT_NE(menu, nullptr);
        menu->setParent(host);
        menu->move(host->width() - 240, 24);
        menu->show();
        menu->open();
        ASSERT_TRUE(waitUntil([&] { return menu->menuView() != nullptr; }));
        EXPECT_FALSE(testsupport::writeSnapshot(overlayRoot, "note_page_menu" + suffix).isNull());
        WNavigatorUtils::safePop(host);
        QApplication::processEvents();
        delete menu;
    }
}
