/*
 * Draws the app's sheets and dialogs to image files in the light and the dark theme, and checks
 * the pixels around a modal sheet. A table pairs each name with a function that opens one sheet or
 * dialog over a given page. The first test walks the table twice, building a new navigator for
 * every entry, opening it, saving the picture and popping it again. The functions create their
 * widgets only when called, so one table serves both themes. The second test compares the
 * uncovered parts of the window with the colour expected under the veil.
 */
#include "sheets_fixture.h"

#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_navigator_utils.h"
#include "support/manual_clock.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "ui_kit/dialogs/dialog_frames.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/transcript_sheet.h"
#include "ui_kit/sheets/option_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/sheets/text_sheet.h"
#include "ui_kit/widgets/w_text.h"


namespace {

// One picture to take. The opener must leave exactly one route above the page, as the test checks
// the route count before it draws.
struct SnapCase {
    // Becomes part of the picture's name, so it has to be unique within the table.
    const char* name;
    std::function<void(QWidget* page)> open;
};

// The style is read from the theme at each call, so this has to run after the mode has been
// switched and not while the table is built.
WText* snapBody(const QString& text)
{
    return new WText(text, { .style = myTextTheme().mainbodyMedium, .textAlign = WTextAlign::center });
}

// Rows chosen to show the variants side by side: with and without a description, active and
// inactive, and with an icon given as an asset path or as an emoji.
QList<WOptionItem> snapFeatures()
{
    const QList<std::tuple<QString, QString, QString, QString>> rows {
        { "audio2", "svgs/common/audio.svg", "Record audio", "Live transcription while you record" },
        { "pdf2", "svgs/common/upload.svg", "Upload PDF", "Notes from a document" },
        { "text2", "svgs/common/square_and_pencil.svg", "Paste text", "" },
        { "youtube2", "svgs/common/youtube.svg", "YouTube video", "Notes from a video link" },
    };
    QList<WOptionItem> items;
    for (const auto& [id, icon, name, description] : rows) {
        WOptionItem item = optionItem(id, name);
        item.icon = icon;
        item.iconColor = myColorTheme().neutral1.toQColor();
        // An empty text is left out altogether, so "Paste text" has no description instead of an
        // empty one.
        if (!description.isEmpty())
            item.description = description;
        items.append(item);
    }
    items[0].isActive = true;
    WOptionItem emoji = optionItem("link", "Web page");
    // An emoji stands where the other rows have a path, and no icon colour is set for it.
    emoji.icon = QStringLiteral("🔗");
    items.append(emoji);
    return items;
}

// The ids are the names in lower case, so "Deutsch" becomes "deutsch" and "Español" becomes
// "español". The selected ids in the table must be spelled the same way to match a row.
QList<WOptionItem> snapLanguages()
{
    QList<WOptionItem> items;
    for (const char* name : { "English", "Deutsch", "Français", "日本語", "Español", "Italiano", "Português" })
        items.append(optionItem(QString(name).toLower(), name));
    return items;
}

const std::vector<SnapCase>& snapCases()
{
    // Built once, on the first call. The openers capture nothing and get the page as an argument,
    // so they stay usable after a navigator and its page have been replaced.
    static const std::vector<SnapCase> cases {
        { "common_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page,
                    new CommonSheet({ .title = QString("Rename notebook"),
                        .child = snapBody("The sheet's content fills the rest."),
                        .trailing = new WText("Done") })));
            } },
        { "action_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page,
                    new ActionSheet({ .title = QString("Add a link"),
                        .child = snapBody("Paste a web page address."),
                        .onTap = [] { },
                        .isValid = false,
                        .footer = snapBody("Only public pages can be read.") })));
            } },
        { "closable_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(
                    page, new CommonClosableSheet("Share", snapBody("Copy the link or send it to an app."))));
            } },
        { "menu_sheet",
            [](QWidget* page) {
                testsupport::watch(TDraggableMenuSheet::show(page, snapFeatures(), [](const WOptionItem&) { }, 432));
            } },
        { "menu_sheet_actions",
            [](QWidget* page) {
                // The first three rows are audio2, pdf2 and text2. All get two side buttons, and
                // the last loses them again further down.
                QList<WOptionItem> items = snapFeatures().mid(0, 3);
                for (WOptionItem& item : items) {
                    item.hasSubAction = true;
                    item.subActions = { { "edit", "pencil", Qt::white, QColor(0xFF007AFF) },
                        { "delete", "trash", Qt::white, QColor(0xFFFF3B30) } };
                }
                // This row keeps its hasSubAction flag but has no buttons to reveal, so both kinds
                // of more button are in the picture.
                items[2].subActions.clear();
                testsupport::watch(TDraggableMenuSheet::show(
                    page, items, [](const WOptionItem&) { }, 432, { .showPin = false, .strictMaxHeight = true }));
                // The opener knows only the page, so it finds the sheet it has just shown through
                // the page's navigator.
                auto* sheet = qobject_cast<TDraggableMenuSheet*>(WNavigator::of(page)->currentRoute()->view());
                // pdf2 still has its two sub-actions, so its row can be opened for the picture;
                // text2 would have nothing to show.
                sheet->tapMore("pdf2");
            } },
        { "options_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(
                    page, new OptionsSheet({ .title = "Language", .selectedId = "deutsch", .options = snapLanguages() })));
            } },
        { "picker_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(
                    page, new PickerSheet({ .title = "Speakers", .selectedId = QString("español"), .rows = snapLanguages() })));
            } },
        { "rename_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page,
                    new RenameSheet({ .title = "Name your folder",
                        .label = QString("Folder name"),
                        .note = QString("Folders group notebooks on this device and your account."),
                        .initialText = "Lectures",
                        .placeholder = "e.g. Work",
                        .confirmLabel = QString("Save") })));
            } },
        { "rename_sheet_empty",
            [](QWidget* page) {
                // The counterpart of the sheet above: no initial text, label, note or confirm
                // label, only the title and a placeholder.
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(
                    page, new RenameSheet({ .title = "Rename", .placeholder = "Workspace name" })));
            } },
        { "tag_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, new TagSheet([](const QString&) { })));
            } },
        { "title_sheet",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page,
                    new TitleSheet(snapBody("Choose how the transcript is laid out."), "Transcript options")));
            } },
        { "closable_dialog",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showDialog(page, new ClosableDialog(snapBody("A closable card."), 311_w)));
            } },
        { "circle_dialog",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showDialog(page, new ClosableCircleDialog(snapBody("A card with a round close button."))));
            } },
        { "page_dialog",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showDialog(page, new PageDialog(snapBody("Citation: page content")), { .useSafeArea = false }));
            } },
        { "warning_dialog",
            [](QWidget* page) {
                testsupport::watch(WNavigatorUtils::showDialog(page, new WarningDialog("Stop the recording before you start a new notebook.")));
            } },
        { "loading_dialog",
            [](QWidget* page) {
                WStream<double> percent;
                testsupport::watch(PageUtilsExtension::showLoadingDialogCancelable(page, [] { }, percent, "Downloading..."));
                // The progress is sent after the dialog has been asked for, as an update and not
                // as a starting value.
                percent.add(0.6);
            } },
        { "common_share_sheet",
            [](QWidget* page) {
                testsupport::watch(CommonShareSheet::show(page, { { "photos", "Upload image", "🌁" } }, QString("Add image")));
            } },
        { "common_share_tiles",
            [](QWidget* page) {
                // The tiles cover an emoji icon, an image path and an empty icon without a more
                // button, under a header built by a function.
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page,
                    new CommonShareSheet(
                        { .items = { { .id = "email", .title = "Email", .icon = "✉️", .showMore = true },
                              { .id = "notes", .title = "Notes", .icon = "🗒️", .showMore = true },
                              { .id = "pdf", .title = "PDF", .icon = "images/third_pdf.webp", .showMore = true },
                              { "plain", "No icon, no more", "" } },
                            .header = [](QWidget*) { return new WText("Header view"); } })));
            } },
        { "transcript_sheet",
            [](QWidget* page) {
                testsupport::watch(TranscriptSheet::show(page, { "pdf", "PDF", "📄" }, true, true));
            } },
        { "review_dialog", [](QWidget* page) { testsupport::watch(ReviewDialog::show(page)); } },
        { "migration_dialog", [](QWidget* page) { testsupport::watch(MigrationDialog::show(page)); } },
    };
    return cases;
}

class SheetsSnapshotTest : public SheetsTest { };

} // namespace

TEST_F(SheetsSnapshotTest, EverySheetAndDialogInLightAndDark)
{
    // Time moves only when a test advances this clock. Nothing here does, so the pictures don't
    // depend on how long the drawing takes.
    testsupport::ManualClock clock;
    for (const bool dark : { false, true }) {
        // Declared outside the inner loop so that the dark mode lasts for the whole table.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = darkMode();
        for (const SnapCase& c : snapCases()) {
            // Replaces the page as well, so the label below has to be made anew for each entry and
            // nothing carries over from the last one.
            openNavigator();
            auto* label = new WText("Library", { .style = myTextTheme().headingLarge });
            label->setParent(page);
            label->move(40, 40);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            label->show();
            c.open(page);
            QApplication::processEvents();
            // One route is the page, the other the sheet. An opener that shows nothing ends the
            // test here, before the pop below could reach the page's own route.
            ASSERT_EQ(routeCount(), 2) << c.name;
            // For example "ui_kit_menu_sheet_dark".
            const QString name = QString("ui_kit_%1_%2").arg(c.name, dark ? "dark" : "light");
            const QImage image = testsupport::writeSnapshot(navigator.get(), name);
            EXPECT_FALSE(image.isNull()) << c.name;
            WNavigatorUtils::safePop(page);
            QApplication::processEvents();
        }
    }
}

TEST_F(SheetsSnapshotTest, AModalSheetLeavesThePageInPlaceUnderTheSheetsVeil)
{
    testsupport::ManualClock clock;
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark);
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = darkMode();
        openNavigator();
        auto* label = new WText("Library", { .style = myTextTheme().headingLarge });
        label->setParent(page);
        label->move(40, 40);
        label->show();
        // As the text sheet opens, from the app's add sheet or from a link.
        testsupport::watch(WNavigatorUtils::showModalBottomSheet(
            page, new TextSheet({ .title = QString("Text") }), { .withModal = true }));
        // One round of events is enough because the fixture turns route animations off.
        QApplication::processEvents();
        ASSERT_EQ(routeCount(), 2);
        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QString("ui_kit_modal_text_sheet_%1").arg(dark ? "dark" : "light"));
        // The page is neither scaled nor framed in black: its label stands where it was and every
        // edge of the window shows the page through the veil.
        EXPECT_EQ(page->graphicsEffect(), nullptr);
        // The label is still at the point it was moved to, so the page was neither shifted nor
        // scaled.
        EXPECT_EQ(label->mapTo(navigator.get(), QPoint(0, 0)), QPoint(40, 40));
        // The expected colour is black at an alpha of 138 out of 255 laid over the theme's
        // background. A channel of 255 beneath it comes out at about 255 - 138 = 117.
        const QColor veiled = testsupport::blendOver(QColor(0, 0, 0, 138), myColorTheme().background.toQColor());
        // The picture is in device pixels and the points are in logical ones: at a ratio of 2 the
        // point (2, 2) is read from pixel (4, 4).
        const double dpr = image.devicePixelRatio();
        // The points hug the top and left edges, clear of the label at (40, 40). A difference of 3
        // is allowed for rounding in the blending.
        for (const QPoint at : { QPoint(2, 2), QPoint(2, navigator->height() / 2), QPoint(navigator->width() - 3, 2) })
            EXPECT_LE(testsupport::channelDistance(image.pixelColor(int(at.x() * dpr), int(at.y() * dpr)), veiled), 3)
                << at.x() << "," << at.y();
        // The sheet sits on the window's bottom edge.
        QWidget* sheet = navigator->currentRoute()->view();
        EXPECT_EQ(sheet->geometry().bottom(), navigator->rect().bottom());
        WNavigatorUtils::safePop(page);
        QApplication::processEvents();
    }
}
