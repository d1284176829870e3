#include "home_fixture.h"

#include "data/catalog/data_resources.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "shell/home/floating_btn.h"
#include "shell/home/hp_content.h"
#include "shell/layout/mac_titlebar_sidebar_toggle.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "support/wait.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

using testsupport::waitUntil;

// The home page as the app hosts it: in a navigator, with the keyboard's focus handling.
class HomeKeyboardTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // The shipped English texts, as the app shows them.
        initDataResources();
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        signIn(QStringLiteral("zub.someone"));
        storeLocally({ homeNotebook(1, QStringLiteral("Alpha notes")), homeNotebook(2, QStringLiteral("Beta notes"), 10) });
    }

    HomePage* openInNavigator()
    {
        openPage(false, QSize(1280, 800), [this](HomePage* home) -> QWidget* { return navigator = new WNavigator(home); });
        EXPECT_TRUE(waitLoaded());
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        // Activation hands Qt's first control the focus; the keyboard starts from none here.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        return page;
    }

    // A key where the keyboard is now: at the focused control, else at the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        HomeTest::TearDown();
        WI18n::instance().resetForTesting();
    }

    WKeyboardFocus keyboard;
    WNavigator* navigator = nullptr;
};

// The widget whose ancestor (or itself) is `holder`.
bool homeKeyboardWithin(const QWidget* widget, const QWidget* holder)
{
    return widget && holder && (widget == holder || holder->isAncestorOf(widget));
}

} // namespace

TEST_F(HomeKeyboardTest, TabWalksTheTitleBarTheSidebarAndTheLibraryWithAMarkInTheThemesColour)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark);
        WThemeModeSwitcher mode(dark ? WThemeMode::dark : WThemeMode::light, std::make_shared<MemoryThemeModeStore>());
        openInNavigator();
        const QImage before = window->grab().toImage();
        QList<QWidget*> visited;
        for (int i = 0; i < 12; ++i) {
            press(Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        MacHomeSidebar* sidebar = page->sidebar();
        const auto* toggle = page->findChild<MacTitlebarSidebarToggle*>();
        ASSERT_NE(toggle, nullptr);
        const auto at = [&](const QWidget* widget) { return visited.indexOf(const_cast<QWidget*>(widget)); };
        EXPECT_TRUE(homeKeyboardWithin(visited[0], toggle)) << "the title bar's toggle first";
        EXPECT_EQ(at(sidebar->searchField()), 1);
        // Then the assistant, reached without the mouse (past the search's microphone), then the library's entry.
        EXPECT_GT(at(sidebar->chatItem()), at(sidebar->searchField()));
        EXPECT_LE(at(sidebar->chatItem()), 3);
        EXPECT_EQ(at(sidebar->allNotebooksItem()), at(sidebar->chatItem()) + 1);
        // Then the folders and the account, and on into the content: its bar, then the cards.
        qsizetype lastInSidebar = -1;
        qsizetype firstInContent = -1;
        for (qsizetype i = 0; i < visited.size(); ++i) {
            if (homeKeyboardWithin(visited[i], sidebar))
                lastInSidebar = i;
            else if (firstInContent < 0 && i > 0)
                firstInContent = i;
        }
        EXPECT_EQ(firstInContent, lastInSidebar + 1) << "the sidebar, then the content";
        const qsizetype firstCard = std::find_if(visited.begin(), visited.end(), [](QWidget* widget) {
            return widget && widget->objectName() == QLatin1String("NotebookCard");
        }) - visited.begin();
        ASSERT_LT(firstCard, visited.size()) << "a card is reached";
        EXPECT_TRUE(homeKeyboardWithin(visited[firstInContent], page->column()->topBar())) << "the bar above the cards first";
        const int steps = int(firstCard) + 1;
        visited = visited.mid(0, steps);
        for (int back = 0; back < 12 && QApplication::focusWidget() != visited.last(); ++back)
            press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), visited.last());
        // Every step showed its mark: the window's picture changed, with the ring in the theme's blue.
        WFocusRing* ring = keyboard.ring();
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->control(), QApplication::focusWidget());
        const QImage after = window->grab().toImage();
        EXPECT_NE(after, before);
        const QColor blue = WKeyboardFocus::resolveLook().color.toQColor();
        EXPECT_EQ(blue, dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF));
        const QPoint edge = ring->mapTo(window.get(), QPoint(ring->width() / 2, 1));
        EXPECT_LE(testsupport::channelDistance(after.pixelColor(edge), blue), 48);
        // Back the way it came.
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), visited[steps - 2]);
        int marks = 0;
        for (const WFocusRing* shown : window->findChildren<WFocusRing*>())
            marks += shown->isVisible() ? 1 : 0;
        EXPECT_EQ(marks, 1) << "one mark at a time";
        testsupport::writeSnapshot(window.get(), dark ? QStringLiteral("home_keyboard_focus_dark")
                                                      : QStringLiteral("home_keyboard_focus_light"));
        window.reset();
    }
}

TEST_F(HomeKeyboardTest, ReturnOpensTheAssistantAndEscapeLeavesItForTheLibrary)
{
    openInNavigator();
    // Tab to the assistant's entry and press Return, as Space would.
    for (int i = 0; i < 5 && QApplication::focusWidget() != page->sidebar()->chatItem(); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page->sidebar()->chatItem());
    press(Qt::Key_Return);
    EXPECT_EQ(page->nav().section, MacHomeSection::chat);
    ASSERT_NE(page->ragPage(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->ragPage()->isVisible(); }));

    // Escape reaches the window and leaves the assistant, as it leaves a notebook.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return page->nav().section == MacHomeSection::notebooks; }));
    EXPECT_NE(page->library(), nullptr);

    // Back in it, Escape does nothing while a sheet lies over the page.
    page->handleRag();
    ASSERT_TRUE(waitUntil([&] { return page->ragPage()->isVisible(); }));
    spawn(navigator->push(new WRoute(new QLabel(QStringLiteral("sheet")), { .kind = WRouteKind::sheet })), "sheet");
    QCoreApplication::processEvents();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(page->nav().section, MacHomeSection::chat);
    navigator->pop();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// A notebook opened from its card by the keyboard hands the focus back to that card when it
// closes, with its mark, so the keyboard goes on from where it was.
TEST_F(HomeKeyboardTest, LeavingANotebookGivesTheFocusBackToItsCard)
{
    openInNavigator();
    QWidget* card = nullptr;
    for (int i = 0; i < 30 && !card; ++i) {
        press(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (focused && focused->objectName() == QLatin1String("NotebookCard"))
            card = focused;
    }
    ASSERT_NE(card, nullptr) << "a card is reached";
    const QPointer<QWidget> opened(card);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->column()->details() && page->column()->details()->isVisible(); }));
    EXPECT_FALSE(card->isVisible());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return page->column()->details() == nullptr; }));
    ASSERT_FALSE(opened.isNull()) << "the library was built anew";
    EXPECT_EQ(QApplication::focusWidget(), opened.data());
    WFocusRing* ring = keyboard.ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->control(), opened.data());
    EXPECT_TRUE(ring->isVisible());
}

TEST_F(HomeKeyboardTest, AnotherLanguageBuildsThePageAgainInItKeepingWhereTheUserWas)
{
    openInNavigator();
    page->handleRag();
    const QPointer<MacHomeSidebar> english = page->sidebar();
    const auto chatLabel = [this] {
        const QList<WText*> texts = page->sidebar()->chatItem()->findChildren<WText*>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    };
    ASSERT_EQ(chatLabel(), QStringLiteral("Chat with all notes"));

    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("de"), QStringLiteral("DE"))));
    // Built again, as for another theme: the sidebar speaks German and the section stays.
    EXPECT_NE(page->sidebar(), english.data());
    EXPECT_EQ(chatLabel(), QStringLiteral("Mit allen Notizen chatten"));
    EXPECT_EQ(page->nav().section, MacHomeSection::chat);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(english.isNull());

    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    EXPECT_EQ(chatLabel(), QStringLiteral("Chat with all notes"));
}

// Leaving selection from the action bar by the keyboard hands the focus back to the card the
// keyboard left for the bar, not round the window to the title bar's sidebar toggle.
TEST_F(HomeKeyboardTest, LeavingSelectionFromTheActionBarGivesTheFocusBackToTheCardLeftForIt)
{
    openInNavigator();
    int cardsReached = 0;
    for (int i = 0; i < 30 && cardsReached < 2; ++i) {
        press(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        cardsReached += focused && focused->objectName() == QLatin1String("NotebookCard");
    }
    ASSERT_EQ(cardsReached, 2);
    WMasonryGridView* grid = page->library()->grid();
    const int left = grid->indexOf(QApplication::focusWidget());
    ASSERT_EQ(left, 1);

    page->selection()->handleMacEnterSelectMode();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<FloatingActionBtn*>(page->actionBar()->slot()->child()); }));
    EXPECT_EQ(grid->indexOf(QApplication::focusWidget()), left) << "the card built for selection keeps the focus";
    auto* bar = qobject_cast<FloatingActionBtn*>(page->actionBar()->slot()->child());
    for (int i = 0; i < 10 && !homeKeyboardWithin(QApplication::focusWidget(), bar); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(homeKeyboardWithin(QApplication::focusWidget(), bar->entry(QStringLiteral("close"))));

    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->isEditMode(); }));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("NotebookCard"));
    EXPECT_EQ(grid->indexOf(focused), left);
}
