/*
 * Draws the whole notebook page in the light and dark themes, writes pictures of it, and checks
 * what a picture alone does not prove: positions, rebuilt views, uncut text and readable rows. The
 * fixture mounts the providers and registers a fake recording before a page is built. show() then
 * opens a page in a fresh navigator and runs it to its first frame, and snapshot() moves the UI
 * clock on before it writes the image. The theme comes from a mode switcher that the test keeps
 * alive around both calls.
 */
#include "bars_fixture.h"
#include "data/catalog/app_message_keys.h"
#include "notebook_actions_fixture.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/w_i18n.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/bars/dp_top.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "export/md_export_services.h"
#include "export/view/my_markdown.h"
#include "notebooks/details/details_page.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "recording/session/record_provider.h"
#include "recording/views/record_sheet_bottom.h"
#include "shell/layout/mac_desktop_content.h"
#include "sources/store/source_provider.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "ui_kit/sheets/t_blur_menu_container.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/widgets/w_container.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

using namespace notebookstest;

namespace {

// This notebook's recording, drawn by the recording subsystem's bar.
class RecordingBar : public nbactionstest::RecordingAt {
public:
    QWidget* buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent) override
    {
        // The fake state decides whether the page shows a bar, but the bar itself reads the
        // provider below, whose session never runs. A test that wants a running bar has to fill in
        // its data.
        return new RecordSheetBottom({ .isSheet = true, .onTap = params.onTap }, &provider, parent);
    }
    // Handed to the bars by address, so this object has to outlive them.
    RecordProvider provider;
};

class DetailsPageSnapshotTest : public BarsFixture {
protected:
    void SetUp() override
    {
        BarsFixture::SetUp();
        sources = std::make_unique<SourceProvider>();
        WKeys::instance().mount(sources.get());
        notes = std::make_unique<NoteProvider>();
        WKeys::instance().mount(notes.get());
        templates = std::make_unique<TemplateProvider>();
        WKeys::instance().mount(templates.get());
        // Held here as well as in Services, so a test can change the fake's state while a page is
        // open.
        recording = std::make_shared<RecordingBar>();
        // Stopped by default, so a page shows no recording bar unless a test asks for one.
        recording->m_state = QStringLiteral("stop");
        Services::set<RecordingServices>(recording);
        model = notebook(101, QStringLiteral("Planning review with the design team"));
        testsupport::await(sources->addToLocal(SourceModel::fromJson(Json::parse(R"({"id": 11, "nid": 101,
            "type": "text2", "title": "Notes", "content": "The launch moves to May.", "payload": {"text_length": 24}})"))));
    }
    void TearDown() override
    {
        // Queued work may still use the providers, so it is run before they are destroyed.
        kittest::drainEvents();
        // The providers go in the reverse order of their mounting, and before the base fixture is
        // taken down.
        templates.reset();
        notes.reset();
        sources.reset();
        BarsFixture::TearDown();
    }

    // The page in the navigator's page, in the mode in force, at `size`; run to its first frame.
    DetailsPage* show(bool embedded, QSize size)
    {
        ui.openNavigator(size);
        // Each call opens a new navigator, so the key and the screen measurements are pointed at
        // it before the page is built. Otherwise they would still refer to the one before.
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
        WScreenUtil::instance().attachWindow(ui.navigator.get());
        auto* column = new QVBoxLayout(ui.page);
        column->setContentsMargins(0, 0, 0, 0);
        // Standalone, onClose is an empty function, so the page has no callback to close itself
        // with.
        auto* page = new DetailsPage({ .notebook = model, .macEmbedded = embedded, .onClose = embedded ? std::function<void()>([] {}) : std::function<void()>() });
        // Embedded, it sits in the window's content area as the home page places it.
        column->addWidget(embedded ? static_cast<QWidget*>(new MacDesktopContent(page)) : page);
        QApplication::processEvents();
        // Advancing by zero runs what is due now without moving time on. The events are processed
        // again afterwards because that work can change the layout.
        WUiClock::instance().advance(0);
        kittest::drainEvents();
        QApplication::processEvents();
        return page;
    }

    void snapshot(const QString& name, bool dark)
    {
        // Lets transitions run to their end, so the picture does not depend on the moment it is
        // taken.
        WUiClock::instance().advance(300);
        QApplication::processEvents();
        // The flag only chooses the file's suffix. The theme itself must already have been in
        // force when the page was shown.
        const QImage image = testsupport::writeSnapshot(ui.navigator.get(), name + (dark ? ".dark" : ".light"));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }

    std::unique_ptr<SourceProvider> sources;
    std::unique_ptr<NoteProvider> notes;
    std::unique_ptr<TemplateProvider> templates;
    std::shared_ptr<RecordingBar> recording;
    NotebookModel model;
};

} // namespace

TEST_F(DetailsPageSnapshotTest, EmbeddedWideNarrowAndStandalone)
{
    struct Case {
        const char* name;
        bool embedded;
        QSize size;
    };
    for (const Case c : { Case { "notebooks_details_embedded_wide", true, QSize(1280, 800) },
             Case { "notebooks_details_embedded_narrow", true, QSize(1000, 760) },
             Case { "notebooks_details_standalone", false, QSize(1000, 760) } }) {
        for (const bool dark : { false, true }) {
            // Has to live to the end of the round, so that the page is built and drawn in the dark
            // theme. A null pointer leaves the theme as it is.
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
            DetailsPage* page = show(c.embedded, c.size);
            ASSERT_TRUE(page->topBar());
            EXPECT_EQ(page->topBar()->params().macEmbedded, c.embedded);
            EXPECT_EQ(page->topBar()->titleView() != nullptr, c.embedded);
            // The bottom bar lies over the content's foot, inset on a narrow window only.
            const QRect content = page->content()->geometry();
            EXPECT_EQ(page->bottomBar()->geometry().bottom(), content.bottom());
            // True for one case of the three: the embedded page 1000 wide. The one of 1280 is not
            // below the limit, and the standalone page has no inset although it is also 1000 wide.
            EXPECT_EQ(content.left() > 0, c.embedded && c.size.width() < 1280) << c.name;
            snapshot(QString::fromLatin1(c.name), dark);
        }
    }
}

TEST_F(DetailsPageSnapshotTest, AnotherThemeBuildsTheViewsAgainAsIfOpenedInIt)
{
    // Kept in a pointer so that it can be ended by hand before the page for comparison is opened.
    auto mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::light, std::make_shared<MemoryThemeModeStore>());
    DetailsPage* page = show(true, QSize(1280, 800));
    // A QPointer becomes null when its object is destroyed, which tells views that were built
    // again from views that were only recoloured.
    const QPointer<QWidget> top = page->topBar();
    const QPointer<QWidget> content = page->content();
    const QPointer<QWidget> bottom = page->bottomBar();
    mode->setMode(WThemeMode::dark);
    WUiClock::instance().advance(300);
    kittest::drainEvents();
    // Objects given to deleteLater() go when their DeferredDelete event is delivered, so these
    // events are sent explicitly. Without this the old views could still exist at the checks
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(top.isNull());
    EXPECT_TRUE(content.isNull());
    EXPECT_TRUE(bottom.isNull());
    // It is not enough that the old views are gone: each must have a successor.
    ASSERT_TRUE(page->topBar() && page->content() && page->bottomBar());
    // What lies behind the page (the window's content area in the app) in the new theme too.
    testsupport::fillThemeBackground(*ui.page);
    QApplication::processEvents();
    // The image is a copy, so it stays usable after show() has opened another navigator.
    const QImage switched = ui.navigator->grab().toImage();

    // The same page opened in the dark theme looks the same.
    mode.reset();
    std::unique_ptr<WThemeModeSwitcher> dark = Ui::darkMode();
    show(true, QSize(1280, 800));
    WUiClock::instance().advance(300);
    kittest::drainEvents();
    const QImage fresh = ui.navigator->grab().toImage();
    // The loop reads both images at the same coordinates, so their sizes have to agree first.
    ASSERT_EQ(fresh.size(), switched.size());
    // All differing pixels are counted instead of stopping at the first, so a failure also tells
    // how large the difference is.
    int differing = 0;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x)
            differing += fresh.pixel(x, y) != switched.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(DetailsPageSnapshotTest, AfterAnotherThemeEveryNoteCardShowsItsWholeText)
{
    Services::set<ExportServices>(std::make_shared<MdExportServices>());
    // The sample notebook's first note: four bullets, well under a card's preview cap.
    const QString text = wTr(Msg::setupNotebookNotebook0Note0Content);
    // Stops the test early if the message did not give the Markdown sample that the rest relies
    // on.
    ASSERT_TRUE(text.contains(QStringLiteral("**Chat**")));
    for (int i = 0; i < 3; ++i) {
        NoteModel note;
        note.id = 500 + i;
        note.nid = 101;
        note.stat = NoteStat::summary;
        note.title = QStringLiteral("Welcome %1").arg(i);
        // The notes lie one minute apart, 60,000 ms, so their order by time is definite: note 500
        // is the newest and 502 the oldest.
        note.updated_time = WDateTime::fromMillisecondsSinceEpoch(1'770'000'000'000 - i * 60'000);
        Output output;
        output.answer = text;
        NoteModelExtension::setLazyData(note, output);
        testsupport::await(notes->addToLocal(note));
    }
    // Measures the visible Markdown views that show the sample text and returns how many there
    // were. The callers require more than zero, because without a matching view no check inside
    // would run and the test would pass without having looked at anything.
    const auto wholeTexts = [&text](DetailsPage* page) {
        int cards = 0;
        for (MyMarkdown* view : page->findChildren<MyMarkdown*>()) {
            if (!view->isVisible() || view->text() != text)
                continue;
            ++cards;
            // Every ancestor up to the page lets the whole text through: no line is cut off.
            QRect visible = view->rect();
            for (QWidget* at = view; at != page; at = at->parentWidget()) {
                // Each step moves the rectangle into the parent's coordinates and then cuts it to
                // the parent's bounds. A view 200 high at the top of a parent 150 high comes out
                // at 150, and the comparison below fails.
                visible.translate(at->pos());
                visible = visible.intersected(at->parentWidget()->rect());
            }
            const QRect inPage(view->mapTo(page, QPoint(0, 0)), view->size());
            // Cards the page scrolls away are cut by the page's own edge, not by their own.
            if (inPage.bottom() < page->height() - 100) {
                EXPECT_EQ(visible.height(), view->height()) << "card " << cards;
            }
        }
        return cards;
    };
    auto mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::light, std::make_shared<MemoryThemeModeStore>());
    DetailsPage* page = show(true, QSize(1280, 800));
    WUiClock::instance().advance(300);
    kittest::drainEvents();
    ASSERT_GT(wholeTexts(page), 0);
    // The page starts in light, so each of the three steps is a real change. Going into dark twice
    // also covers views that were themselves built by a switch.
    for (const WThemeMode next : { WThemeMode::dark, WThemeMode::light, WThemeMode::dark }) {
        mode->setMode(next);
        WUiClock::instance().advance(300);
        kittest::drainEvents();
        // The old views have to be gone before the next count, or findChildren() could still find
        // them. The drain after it runs what their removal has queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kittest::drainEvents();
        EXPECT_GT(wholeTexts(page), 0);
        testsupport::fillThemeBackground(*ui.page);
        snapshot(QStringLiteral("notebooks_details_cards_after_switch"), next == WThemeMode::dark);
    }
}

TEST_F(DetailsPageSnapshotTest, WithTheRecordingBar)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        // Set before show(), so the page opens with the session already running. The id joins the
        // notebook's, 101, with that of its source, 11.
        recording->m_state = QStringLiteral("record");
        recording->m_id = QStringLiteral("101_11");
        DetailsPage* page = show(true, QSize(1280, 800));
        ASSERT_TRUE(page->controller()->recordBarVisible());
        ASSERT_TRUE(page->recordBar());
        // The session of this fake never runs: the bar is shown as a running recording reads.
        auto* bar = qobject_cast<RecordSheetBottom*>(page->recordBar());
        ASSERT_TRUE(bar);
        TBottomRecord::Data running;
        running.state = QStringLiteral("record");
        // 83,000 ms is 1 minute 23 seconds.
        running.durationMs = 83000;
        bar->bar()->setData(running);
        snapshot(QStringLiteral("notebooks_details_recording"), dark);
        recording->m_state = QStringLiteral("stop");
        // Assigning the field notifies nobody, so the signal is sent by hand. The page must drop
        // the bar in direct response, as no events are processed before the check.
        emit recording->changed();
        EXPECT_FALSE(page->recordBar());
    }
}

TEST_F(DetailsPageSnapshotTest, WithTheQuickActionSheetOpen)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        DetailsPage* page = show(true, QSize(1280, 800));
        // Started without waiting for its end, because the test goes on while the sheet is open.
        spawn(page->controller()->quickActions().handleAI(), QStringLiteral("test"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return ui.navigator->findChild<TDraggableMenuSheet*>() != nullptr; }));
        EXPECT_EQ(page->bottomBar()->opacity(), 1.0);
        snapshot(QStringLiteral("notebooks_details_quick_actions"), dark);
        WNavigatorUtils::safePop(ui.navigator->findChild<TDraggableMenuSheet*>());
        // Waits until the controller also regards the sheet as closed, so the next round does not
        // begin with this one half finished.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !page->controller()->quickActions().sheetShowing(); }));
    }
}

TEST_F(DetailsPageSnapshotTest, QuickActionRowsLineUpWithVisibleIconsOnAnOpaquePanel)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        DetailsPage* page = show(true, QSize(1280, 800));
        spawn(page->controller()->quickActions().handleAI(), QStringLiteral("test"));
        TDraggableMenuSheet* sheet = nullptr;
        // The assignment inside the condition is intended: it keeps the found sheet for the lines
        // below, and the pointer serves as the result.
        ASSERT_TRUE(testsupport::waitUntil([&] { return (sheet = ui.navigator->findChild<TDraggableMenuSheet*>()); }));
        WUiClock::instance().advance(300);
        QApplication::processEvents();
        // Written directly instead of through snapshot(), because the checks below read this
        // image's pixels.
        const QImage image = testsupport::writeSnapshot(
            ui.navigator.get(), QStringLiteral("notebooks_details_quick_action_rows.%1").arg(dark ? "dark" : "light"));
        // Positions are mapped to the navigator, the widget in the picture, so that they can be
        // used as pixel positions in the image.
        const QRect panel(sheet->panel()->mapTo(ui.navigator.get(), QPoint(0, 0)), sheet->panel()->size());
        const QColor surface = TBlurMenuContainer::fill().toQColor();

        // Every title starts at one x, whatever its icon.
        ASSERT_GE(sheet->rows().size(), 5);
        const int titleX = sheet->rows().first()->titleArea()->mapTo(ui.navigator.get(), QPoint(0, 0)).x();
        for (TDraggableMenuRow* row : sheet->rows()) {
            SCOPED_TRACE(row->item().id.toStdString());
            const QPoint title = row->titleArea()->mapTo(ui.navigator.get(), QPoint(0, 0));
            EXPECT_EQ(title.x(), titleX);
            // Each icon shown in full stands out from the panel.
            const QRect shown(row->mapTo(ui.navigator.get(), QPoint(0, 0)), row->size());
            // A row that is partly scrolled out of the panel has its title's x checked, but not
            // its icon.
            if (!panel.contains(shown))
                continue;
            // Counts the pixels left of the title that differ clearly from the panel's surface.
            // Requiring more than 20 keeps a few stray edge pixels from passing as an icon.
            int visible = 0;
            for (int y = shown.top(); y <= shown.bottom(); ++y) {
                for (int x = shown.left(); x < title.x(); ++x)
                    visible += testsupport::channelDistance(image.pixelColor(x, y), surface) > 120 ? 1 : 0;
            }
            EXPECT_GT(visible, 20);
        }

        // Over the "AI templates" button the panel shows its own surface only.
        WContainer* templates = page->bottomBar()->templatesButton();
        const QRect button(templates->mapTo(ui.navigator.get(), QPoint(0, 0)), templates->size());
        // A point 8 to the right of the panel's left edge and at half the button's height, so it
        // lies on the panel and over the button at once.
        const QPoint spot(panel.left() + 8, button.center().y());
        // Without this the colour check could pass at a place where there is no button behind the
        // panel.
        ASSERT_TRUE(button.contains(spot));
        // The colours must match exactly, since even a slightly transparent panel would take on
        // some of the button's colour. name() leaves out alpha, so red, green and blue are
        // compared.
        EXPECT_EQ(image.pixelColor(spot).name(), surface.name());

        WNavigatorUtils::safePop(sheet);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !page->controller()->quickActions().sheetShowing(); }));
    }
}
