#include "kit/kit_message_keys.h"
#include "note_media_fixture.h"
#include "support/uncaught_errors.h"
#include "notes_view_fixture.h"
#include "support/services/bare_services.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "export/md_export_services.h"
#include "export/pdf/pdf_renderer.h"
#include "kit/async/spawn.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_navigator_utils.h"
#include "notes/actions/note_card_share.h"
#include "notes/model/note_share_links.h"
#include "support/font_thread_watch.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "support/web_host_in_force.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/transcript_sheet.h"
#include "ui_kit/tiles/w_list_tile.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QClipboard>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

// Records the PDF it is asked for.
class NoteExportSheetPdf : public testsupport::BareExportServices {
public:
    // Finishes without suspending and produces no document, so a test can check the arguments as
    // soon as the call is recorded. The markdown and the date are dropped because no test here
    // looks at them.
    QCoro::Task<void> convertAndShare(QString markdown, std::optional<QString> date, std::optional<QString> title,
        QString fileName, bool withWatermark) override
    {
        Q_UNUSED(markdown);
        Q_UNUSED(date);
        calls.append({ title, fileName, withWatermark });
        co_return;
    }
    // The arguments of one convertAndShare call that depend on the options a person picked.
    struct Call {
        std::optional<QString> title;
        QString fileName;
        bool withWatermark = true;
    };
    // In call order, oldest first, so at(0) is the first export of the test.
    QList<Call> calls;
};

// Adds helpers to the media fixture for finding the sheet on top, clicking in it and checking its
// web link.
class NoteExportSheetTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        // The base goes first, so the recording PDF service registered after it is the one in
        // force when a test starts.
        NoteMediaFixture::SetUp();
        pdf = std::make_shared<NoteExportSheetPdf>();
        Services::set<ExportServices>(pdf);
    }

    // The export sheet on top, once it shows.
    CommonShareSheet* openSheet()
    {
        // Stays null when the wait runs out, which is why callers assert on the result before
        // using it.
        CommonShareSheet* found = nullptr;
        waitUntil([&] {
            WRoute* route = navigator->currentRoute();
            found = route ? route->view()->findChild<CommonShareSheet*>() : nullptr;
            // findChild looks at descendants only, so a route whose view is itself the sheet needs
            // this second look.
            if (!found && route)
                found = qobject_cast<CommonShareSheet*>(route->view());
            return found != nullptr;
        });
        return found;
    }
    // Works like openSheet, but tries the route's own view first and then its descendants.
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
        // Without a point the click lands in the middle of the view.
        const QPoint point = at.value_or(view->rect().center());
        // childAt gives the innermost visible child, so a control lying over a tile takes the
        // click just as it would from a real pointer. It is null where no child lies, and then the
        // view itself is clicked.
        QWidget* target = view->childAt(point);
        if (!target)
            target = view;
        // The point is in the view's coordinates and mouseClick wants the target's, hence the
        // mapping. With a child at (40, 10), a click at (50, 15) in the view becomes (10, 5) in
        // the child.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view, point));
        QApplication::processEvents();
    }
    // A tile's own area, away from its "more" control.
    static void tapTile(QWidget* tile) { tap(tile, QPoint(tile->width() / 2, tile->height() / 2)); }

    // The card's text that says web links are unavailable; null when it shows none.
    static WText* unavailableMessage(NoteCardShare* card)
    {
        // The search takes in hidden texts too, so a match alone does not prove that the message
        // can be seen.
        for (WText* text : card->findChildren<WText*>())
            if (text->text() == wTr(Msg::sheetShareWebLinksUnavailable))
                return text;
        return nullptr;
    }

    // Notebook 5 belongs to user 3, as the stand-in's note pages read its share id.
    void ownNotebook()
    {
        // These two ids, user 3 and notebook 5, are the ones the copied link is expected to
        // encode.
        NotebookModel owned = notestoretest::notebook(5);
        owned.uid = 3;
        // Replaces the whole list, leaving this as its only notebook.
        notebooks->notebooks = { owned };
    }

    // The status of a GET of `url`, as a browser opening the copied link would send it.
    int statusOfGet(const QString& url)
    {
        // Declared before the reply so that it is destroyed after it: the manager is the reply's
        // parent, and the reply must be deleted once only.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
        if (!waitUntil([&] { return reply->isFinished(); }))
            return -1;
        // A reply that ended without any HTTP response has no such attribute and gives 0, so -1
        // means a timeout and 0 a failed connection.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Shared with the service registry, so the test reads the same object that the export writes
    // to.
    std::shared_ptr<NoteExportSheetPdf> pdf;
};

} // namespace

// Follows the share state from opening the sheet, through the PUT requests, to the stored note,
// then opens a local note for contrast.
TEST_F(NoteExportSheetTest, TheSheetOffersTheKindsTargetsUnderTheWebShareCard)
{
    // Held in a named variable so that it lasts until the test ends; an unnamed temporary would be
    // gone after this statement.
    const testsupport::WebHostInForce webHost(server.baseUrl());
    // The note has no share_stat, which is the case where opening the sheet shares it.
    NoteModel note = seed(R"({"id":61,"key":1700000000061,"nid":5,"title":"Plan","updated_time":"2025-03-01T10:00:00"})");
    NME::setStatByType(note, QStringLiteral("todo"));
    // Keeps track of the running export, whose done flag turns true after the sheet has been
    // closed.
    auto shown = testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), wTr(Msg::commonShare));
    EXPECT_EQ(sheet->tiles().size(), 4);
    for (QWidget* more : sheet->moreControls())
        EXPECT_NE(more, nullptr);
    auto* card = qobject_cast<NoteCardShare*>(sheet->header());
    ASSERT_NE(card, nullptr);
    // Never chosen: shared from the moment the sheet opens, the updated time kept.
    EXPECT_EQ(card->note().share_stat, 1);
    // The card changes at once but the request goes out asynchronously, so the log has to be
    // polled.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/61", "PUT") == 1; }));
    const Json sent = server.last("/rest/zub_notes/61", "PUT").json;
    EXPECT_EQ(sent.at("id"), 61);
    EXPECT_EQ(sent.at("share_stat"), 1);
    // The update is partial: leaving out updated_time and title means that sharing neither changes
    // the note's date nor sends its text.
    EXPECT_FALSE(sent.contains("updated_time"));
    EXPECT_FALSE(sent.contains("title"));
    // The provider's stored copy must keep the old time as well, not just the request.
    EXPECT_EQ(provider->getItemByKey("1700000000061")->updated_time, note.updated_time);
    EXPECT_EQ(card->link(), NoteSharing::getShareLink(note));

    // The switch flips bit 0x1 only.
    card->toggle();
    // Share_stat was 1, and flipping bit 0x1 gives 0.
    EXPECT_EQ(card->note().share_stat, 0);
    // The log is cumulative: one PUT came from opening the sheet and the second from the switch.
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

// Covers the two ways to export from one row, and both ways out of the options: Continue and a
// click outside.
TEST_F(NoteExportSheetTest, ATileExportsAtOnceAndMoreAsksForTheOptionsFirst)
{
    NoteModel note = seed(R"({"id":63,"key":1700000000063,"nid":5,"title":"Cells","share_stat":1,"answer":"Body"})");
    testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);

    // "notes": the text with the watermark, through the share sheet; the sheet stays.
    tapTile(sheet->tiles().at(1));
    // Tile 1 is "notes" and tile 2 is "pdf"; the "more" controls use the same indexes.
    ASSERT_TRUE(waitUntil([&] { return !share->requests.empty(); }));
    EXPECT_TRUE(
        share->requests.back().text.value_or("").startsWith(NoteSharing::getContentToCopy(note, true).left(10)));
    EXPECT_EQ(openSheet(), sheet);

    // "more" of "pdf": the options step with title and watermark; Continue exports with them.
    tap(sheet->moreControls().at(2));
    TranscriptSheet* options = openOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList({ "sheet.share.with_title", "sheet.share.with_watermark" }));
    // Row 1 is the watermark, on by default, so one tap turns it off. Row 0, the title, is left
    // on, and the recorded call below shows both.
    tap(options->rows().at(1));
    tap(options->continueButton());
    ASSERT_TRUE(waitUntil([&] { return pdf->calls.size() == 1; }));
    EXPECT_FALSE(pdf->calls.at(0).withWatermark);
    EXPECT_TRUE(pdf->calls.at(0).title.has_value());
    EXPECT_TRUE(pdf->calls.at(0).fileName.endsWith(" - " + NME::detailsDisplayTitle(note) + ".pdf"));
    // Only the page is left: the options and the export sheet are both closed after Continue.
    EXPECT_EQ(navigator->routes().size(), 1);

    // Dismissed options bring the export sheet back 200 ms later on the kit's clock.
    testsupport::watch(mixin->handleNoteExport(note));
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // The first tile's options have no title row, unlike those of "pdf".
    tap(sheet->moreControls().at(0));
    options = openOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->rowKeys(), QStringList({ "sheet.share.with_watermark" }));
    // (3, 3) is near the corner of the route's layer, outside the options, so the click dismisses
    // them.
    tap(navigator->currentRoute()->layer(), QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
    // Stops one millisecond short: at 199 ms nothing may have reopened, and the single millisecond
    // added below reaches 200.
    WUiClock::instance().advance(NoteMixin::kExportSheetReopenMs - 1);
    QApplication::processEvents();
    EXPECT_EQ(navigator->routes().size(), 1);
    WUiClock::instance().advance(1);
    ASSERT_NE(openSheet(), nullptr);
    // The page and the reopened sheet.
    EXPECT_EQ(navigator->routes().size(), 2);
}

// Takes the sheet and the note page's menu in the light and then the dark theme.
TEST_F(NoteExportSheetTest, Snapshots)
{
    const testsupport::WebHostInForce webHost(server.baseUrl());
    NoteModel note = seed(R"({"id":64,"key":1700000000064,"nid":5,"title":"Weekly plan","share_stat":1})");
    for (const bool dark : { false, true }) {
        // Belongs to one pass of the loop, so the dark mode switcher is destroyed when that pass
        // ends.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<notestest::NotesModeStore>());
        // Comes after the mode is switched, so that the background is filled with the colours of
        // the theme in force.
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
        // Qt hides a widget when its parent changes, so show() has to follow this call.
        menu->setParent(host);
        menu->move(host->width() - 240, 24);
        menu->show();
        menu->open();
        ASSERT_TRUE(waitUntil([&] { return menu->menuView() != nullptr; }));
        EXPECT_FALSE(testsupport::writeSnapshot(overlayRoot, "note_page_menu" + suffix).isNull());
        WNavigatorUtils::safePop(host);
        QApplication::processEvents();
        // Deleted only after its open view has been popped, so the next pass starts without this
        // menu on the host.
        delete menu;
    }
}

// Checks the copied link against one built here from the ids, then opens it over HTTP.
TEST_F(NoteExportSheetTest, CopyLinkCopiesTheNotesPageUnderTheWebHost)
{
    // The added slash checks the joining: the link must have a single slash before "notes", not
    // two.
    const testsupport::WebHostInForce webHost(server.baseUrl() + QStringLiteral("/"));
    ownNotebook();
    NoteModel note = seed(R"({"id":66,"key":1700000000066,"nid":5,"uid":3,"title":"Launch plan","share_stat":1})");
    auto shown = testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* card = qobject_cast<NoteCardShare*>(sheet->header());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(unavailableMessage(card), nullptr);
    ASSERT_NE(card->copyButton(), nullptr);

    // Emptied first, so that any text found afterwards must come from this copy.
    QApplication::clipboard()->clear();
    tap(card->copyButton());
    ASSERT_TRUE(waitUntil([] { return !QApplication::clipboard()->text().isEmpty(); }));
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, card->link());
    // The path encodes user 3 with notebook 5, and the query encodes note 66.
    EXPECT_EQ(copied,
        server.baseUrl() + QStringLiteral("/notes/") + WCryptoUtils::instance().wEncode(3, 5)
            + QStringLiteral("/summary?note_id=") + WCryptoUtils::instance().wEncode2(66));
    EXPECT_TRUE(toastShown(QStringLiteral("Content copied to clipboard")));
    // The stand-in serves the shared note's page at the copied address.
    EXPECT_EQ(statusOfGet(copied), 200);
    WNavigatorUtils::safePop(host);
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
}

// The switch flips bit 0x1 only; copying twice in a run reports once, sharing once reports once.
TEST_F(NoteExportSheetTest, TheCardKeepsOtherBitsAndReportsEachEventOnce)
{
    const testsupport::WebHostInForce webHost(server.baseUrl() + QStringLiteral("/"));
    // 6 is binary 110: bit 0x1 is clear, so the switch starts off although other bits are set. The
    // first tap gives 111, which is 7, and the second gives 6 again.
    NoteModel note = seed(R"({"id":69,"key":1700000000069,"nid":5,"uid":3,"title":"Bits","share_stat":6})");
    auto shown = testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* card = qobject_cast<NoteCardShare*>(sheet->header());
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->section(), nullptr);
    EXPECT_EQ(card->accessSwitch()->value(), false);
    tap(card->accessTile());
    EXPECT_EQ(card->note().share_stat, 7);
    EXPECT_TRUE(card->accessSwitch()->value());
    tap(card->accessTile());
    EXPECT_EQ(card->note().share_stat, 6);
    // Exactly two PUTs, one for each tap: a note that already has a share_stat is not shared by
    // opening the sheet.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/69", "PUT") == 2; }));
    EXPECT_EQ(server.last("/rest/zub_notes/69", "PUT").json.at("share_stat"), 6);

    tap(card->copyButton());
    tap(card->copyButton());
    tap(card->shareTile());
    // Counts the tracking posts of one type; a post without a type compares as null and is
    // skipped.
    const auto count = [&](const char* type) {
        int n = 0;
        for (const testserver::LoggedRequest& request : server.requests("/rest/zub_track", "POST"))
            if (request.json.value("type", Json()) == type)
                ++n;
        return n;
    };
    // The share is tapped last, so the test waits for its report, then drains the queue to let a
    // second copy report show up if one was sent.
    ASSERT_TRUE(waitUntil([&] { return count("nt_web_share") == 1; }));
    kittest::drainEvents();
    EXPECT_EQ(count("nt_web_copy"), 1);
    WNavigatorUtils::safePop(host);
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
}

// Tries each control of the card, then the audio choice, and expects the clipboard, the share
// requests and the note to stay as they were.
TEST_F(NoteExportSheetTest, WithoutAWebHostNothingIsCopiedAndTheCardSaysWhy)
{
    // A null string stands for having no web host.
    const testsupport::WebHostInForce noWebHost { QString() };
    ownNotebook();
    NoteModel note = seed(R"({"id":67,"key":1700000000067,"nid":5,"uid":3,"title":"Launch plan"})");
    // A known text makes any write to the clipboard visible, which an empty clipboard would not do
    // for an empty copy.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // Drops the requests logged so far, so the count of PUTs below covers only what the sheet
    // does.
    server.clearLog();
    auto shown = testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* card = qobject_cast<NoteCardShare*>(sheet->header());
    ASSERT_NE(card, nullptr);
    WText* message = unavailableMessage(card);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());

    // Whatever a person taps on the card, nothing reaches the clipboard and no success shows.
    for (QWidget* control : { card->copyButton(), card->shareTile(), card->accessTile() }) {
        // Without a web host the card builds no copy button and no access tile, so those pointers
        // are null.
        if (control)
            tap(control);
    }
    QApplication::processEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_FALSE(toastShown(QStringLiteral("Content copied to clipboard")));
    EXPECT_TRUE(share->requests.empty());
    // The note is not made public for a link nobody can be given.
    EXPECT_EQ(card->note().share_stat, std::nullopt);
    EXPECT_EQ(server.count("/rest/zub_notes/67", "PUT"), 0);
    WNavigatorUtils::safePop(host);
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));

    // The link rows of the audio and video targets say the same and share nothing.
    mixin->handleNoteExportChoice(note, QStringLiteral("audio"));
    ASSERT_TRUE(waitUntil([] { return toastShown(wTr(Msg::sheetShareWebLinksUnavailable)); }));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(share->requests.empty());
}

// Besides taking the pictures, checks how the card is laid out when it can only explain why there
// is no link.
TEST_F(NoteExportSheetTest, SnapshotsWithoutAWebHost)
{
    const testsupport::WebHostInForce noWebHost { QString() };
    NoteModel note = seed(R"({"id":68,"key":1700000000068,"nid":5,"title":"Weekly plan","share_stat":1})");
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode
                = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<notestest::NotesModeStore>());
        testsupport::fillThemeBackground(*host);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");

        auto shown = testsupport::watch(mixin->handleNoteExport(note));
        CommonShareSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(testsupport::writeSnapshot(overlayRoot, "note_export_sheet_no_web_host" + suffix).isNull());
        auto* card = qobject_cast<NoteCardShare*>(sheet->header());
        ASSERT_NE(card, nullptr);
        // One row: the web-link title over the reason, in the hint colour; no copy control and no
        // access switch.
        EXPECT_EQ(card->copyButton(), nullptr);
        EXPECT_EQ(card->accessTile(), nullptr);
        EXPECT_FALSE(card->shareTile()->isEnabled());
        EXPECT_FALSE(qobject_cast<WListTile*>(card->shareTile())->isTappable());
        WText* message = unavailableMessage(card);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->effectiveColor(), wPaintColor(myColorTheme().hintText));
        WText* title = nullptr;
        for (WText* text : card->findChildren<WText*>())
            if (text->text() == wTr(Msg::detailsNotebookShareWebLink))
                title = text;
        ASSERT_NE(title, nullptr);
        // Both boxes are mapped into the card's coordinates, so they can be compared even if the
        // texts have different parents.
        const QRect titleBox(title->mapTo(card, QPoint()), title->size());
        const QRect messageBox(message->mapTo(card, QPoint()), message->size());
        EXPECT_EQ(messageBox.left(), titleBox.left());
        // QRect's bottom() is top plus height minus 1: a title at y 10 that is 20 high has its
        // bottom at 29, and a message right below it starts at 30.
        EXPECT_GE(messageBox.top(), titleBox.bottom());
        EXPECT_TRUE(card->rect().contains(messageBox)) << messageBox.x() << "," << messageBox.y();
        // The tile is the whole card.
        EXPECT_EQ(card->shareTile()->geometry(), card->rect());
        WNavigatorUtils::safePop(host);
        ASSERT_TRUE(waitUntil([&] { return shown->done; }));
    }
}

// The watch below is what the export sequence relies on: text measured on another thread shows.
TEST(FontThreadWatchTest, SeesTextMeasuredOffTheGuiThreadAndNothingElse)
{
    const testsupport::FontThreadWatch fonts;
    QFont onGui(QStringLiteral("DejaVu Serif"));
    onGui.setPixelSize(23);
    EXPECT_GT(QFontMetrics(onGui).horizontalAdvance(QStringLiteral("on the GUI thread")), 0);
    // Shows that the watch is recording at all; without this, the empty list checked next would
    // prove nothing.
    EXPECT_GT(fonts.lookups(), 0);
    EXPECT_EQ(fonts.offGuiThreads(), QStringList());

    std::unique_ptr<QThread> worker(QThread::create([] {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(19);
        QFontMetrics(font).horizontalAdvance(QStringLiteral("on a worker"));
    }));
    // Named before it starts, because the watch reports a thread by this name.
    worker->setObjectName(QStringLiteral("text worker"));
    worker->start();
    // The worker must have finished before the list is read, or its lookup might not be in it yet.
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_EQ(fonts.offGuiThreads(), QStringList({ "text worker" }));
}

// Copy link, the PDF row through the export service the app installs, five seconds, then the PDF
// row's "more" and back, fifty times over: the sheets hold up, and every font lookup stays on the
// GUI thread, whose font cache is the only one the views' fonts may live in.
TEST_F(NoteExportSheetTest, CopyLinkPdfAndItsMoreFiftyTimesKeepTextOnTheGuiThread)
{
    // Takes the place of the recording service from SetUp, so the PDF row runs the app's own code
    // here.
    Services::set<ExportServices>(std::make_shared<MdExportServices>());
    PdfRenderer::Settings instant = PdfRenderer::defaultSettings();
    // This program exits at once with success and writes nothing, so each export ends quickly
    // without a document.
    instant.python = QStringLiteral("/bin/true");
    PdfRenderer::instance().setSettings(instant);
    // The renderer is a singleton that outlives the test, so the guard restores its settings even
    // when an ASSERT returns early.
    const auto renderer = qScopeGuard([] { PdfRenderer::instance().setSettings(PdfRenderer::defaultSettings()); });
    const testsupport::WebHostInForce webHost(server.baseUrl() + QStringLiteral("/"));
    ownNotebook();
    QStringList failures;
    testsupport::onUncaughtErrors([&failures](std::exception_ptr error, const QString& tag) {
        failures.append(tag + QStringLiteral(": ") + describeError(error));
    });
    // The handler holds a reference to the local failures list. This guard is declared after the
    // list, so it runs first and removes the handler while the list still exists.
    const auto noHandler = qScopeGuard([] { testsupport::onUncaughtErrors({}); });
    // The body mixes bold text, an emoji and Chinese, which can call for more fonts than plain
    // Latin text does.
    NoteModel note = seed(R"({"id":69,"key":1700000000069,"nid":5,"uid":3,"title":"Standup","share_stat":1,)"
                          R"("answer":"## Decisions\n\n- Ship **Friday** 📦\n- 周五发布"})");
    const testsupport::FontThreadWatch fonts;
    testsupport::watch(mixin->handleNoteExport(note));
    CommonShareSheet* sheet = openSheet();
    // The sheet reopened at the end of one round is the one the next round starts with.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(sheet, nullptr);
        auto* card = qobject_cast<NoteCardShare*>(sheet->header());
        ASSERT_NE(card, nullptr);
        // Cleared in each round, since the link is the same every time and an old copy would
        // otherwise pass.
        QApplication::clipboard()->clear();
        tap(card->copyButton());
        EXPECT_EQ(QApplication::clipboard()->text(), card->link());

        // The PDF row through the app's export service, whose renderer here ends at once without
        // a document (the export suite renders for real): one toast, and nothing fails.
        WLoadingUtils::dismiss();
        tapTile(sheet->tiles().at(2));
        ASSERT_TRUE(waitUntil([] { return toastShown(wTr(Msg::utilsPdfExportFailed)); }));
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("\n")).toStdString();
        // Five seconds on the kit's clock only; in real time the fifty rounds would take 250
        // seconds for this step alone.
        WUiClock::instance().advance(5000);
        // The same pointer, so the failed export neither closed nor replaced the sheet.
        EXPECT_EQ(openSheet(), sheet);

        tap(sheet->moreControls().at(2));
        TranscriptSheet* options = openOptions();
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->rowKeys(), QStringList({ "sheet.share.with_title", "sheet.share.with_watermark" }));
        tap(navigator->currentRoute()->layer(), QPoint(3, 3));
        ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
        // The whole reopening delay in one step.
        WUiClock::instance().advance(NoteMixin::kExportSheetReopenMs);
        sheet = openSheet();
    }
    const QStringList offGui = fonts.offGuiThreads();
    // Names the threads on failure, which tells where the stray text was measured.
    EXPECT_TRUE(offGui.isEmpty()) << "fonts looked up on: " << offGui.join(QStringLiteral(", ")).toStdString();
    WNavigatorUtils::safePop(host);
    QApplication::processEvents();
}
