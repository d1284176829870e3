// The home library at scale: the app's notebook card over libraries of up to 10,000 notebooks,
// what stays alive while scrolling, the keyboard, changes shown in place, and card texts that are
// shaped once per content.
#include "home_fixture.h"
#include "support/services/bare_services.h"

#include "notebooks/card/t_notebook_card.h"
#include "notebooks/store/notebook_provider.h"
#include "shell/home/hp_content.h"
#include "shell/home/mac_home_sidebar.h"
#include "ui_kit/controls/decorated_text.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QHash>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using testsupport::waitUntil;

namespace {

// Notebooks in memory, shown with the app's notebook card.
class CardLibrary : public testsupport::BareNotebookServices {
public:
    QList<NotebookModel> notebooks;
    int cardsBuilt = 0;
    QList<NotebookModel> list() const override { return notebooks; }
    QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) override
    {
        ++cardsBuilt;
        return new TNotebookCard(params, parent);
    }
    void replace(QList<NotebookModel> list)
    {
        notebooks = std::move(list);
        emit changed();
    }
};

// Sources in memory, found by their notebook.
class CardSources : public testsupport::BareSourceServices {
public:
    QList<SourceModel> sources;
    QList<SourceModel> list() const override { return sources; }
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override
    {
        QList<SourceModel> found;
        for (qsizetype at : m_byNotebook.value(notebook.id.value_or(0)))
            found.append(sources[at]);
        return found;
    }
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override
    {
        const QList<qsizetype> at = m_byNotebook.value(notebook.id.value_or(0));
        return at.isEmpty() ? std::nullopt : std::optional<SourceModel>(sources[at.first()]);
    }
    void replace(QList<SourceModel> list)
    {
        sources = std::move(list);
        m_byNotebook.clear();
        for (qsizetype i = 0; i < sources.size(); ++i)
            m_byNotebook[sources[i].nid.value_or(0)].append(i);
        emit changed();
    }

private:
    QHash<qint64, QList<qsizetype>> m_byNotebook;
};

// Notebook i: a title, and every other one a text source of one to four sentences, so that the
// cards differ in height.
void fillLibrary(CardLibrary& library, CardSources& sources, int count)
{
    QList<NotebookModel> notebooks;
    QList<SourceModel> list;
    for (int i = 0; i < count; ++i) {
        notebooks.append(
            homeNotebook(i + 1, QStringLiteral("Notebook %1 about the quarterly review").arg(i), -i * 1000));
        if (i % 2 == 0)
            list.append(homeSource(100000 + i, i + 1, QStringLiteral("text"),
                QStringLiteral("We went through the roadmap and the budget. ").repeated(1 + i % 4)));
    }
    library.notebooks = notebooks;
    sources.replace(list);
}

// The built entry with the lowest index that shows in the grid's viewport, or -1.
int firstInView(const WMasonryGridView* grid)
{
    const int top = grid->verticalScrollBar()->value();
    for (int index : grid->builtIndexes()) {
        const QRect rect = grid->itemRect(index);
        if (rect.bottom() > top && rect.top() < top + grid->viewport()->height())
            return index;
    }
    return -1;
}

int viewportTop(const WMasonryGridView* grid, const QWidget* card)
{
    return card->mapTo(grid->viewport(), QPoint(0, 0)).y();
}

int liveCards(const QWidget* root)
{
    return int(root->findChildren<TNotebookCard*>().size());
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The grid builds what it shows first and reaches further over the next turns: waits until its
// reach is whole, so a count of builds after that counts only what the test changed.
void waitWidened(WMasonryGridView* grid)
{
    for (int pass = 0; pass < 1000 && grid->widening(); ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle();
}

// The library view itself (HPContent) in a window, over the services above.
class HomeLibraryTest : public PageLayoutTest {
protected:
    void SetUp() override
    {
        PageLayoutTest::SetUp();
        Services::resetForTests();
        library = std::make_shared<CardLibrary>();
        sources = std::make_shared<CardSources>();
        Services::set<NotebookServices>(library);
        Services::set<SourceServices>(sources);
    }
    void TearDown() override
    {
        window.reset();
        settle();
        Services::resetForTests();
        WScreenUtil::instance().reset();
        PageLayoutTest::TearDown();
    }

    HPContent::Params paramsFor(QList<NotebookModel> notebooks) const
    {
        HPContent::Params params;
        params.notebooks = std::move(notebooks);
        params.loadStat = WStat::success;
        params.scrollController = scroll.get();
        return params;
    }

    HPContent* openLibrary(HPContent::Params params, QSize size = QSize(1440, 900))
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        WScreenUtil::instance().attachWindow(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new HPContent(std::move(params), window.get());
        layout->addWidget(content);
        window->setAttribute(Qt::WA_DontShowOnScreen, true);
        window->show();
        settle();
        return content;
    }

    std::shared_ptr<CardLibrary> library;
    std::shared_ptr<CardSources> sources;
    std::unique_ptr<WScrollController> scroll = std::make_unique<WScrollController>();
    std::unique_ptr<QWidget> window;
};

// The shaping done by the texts inside `root`.
int layoutsIn(const QWidget* root)
{
    int made = 0;
    for (const WText* text : root->findChildren<WText*>())
        made += text->layoutsMade();
    for (const HighlightText* text : root->findChildren<HighlightText*>())
        made += text->layoutsMade();
    // A card draws its texts itself.
    for (const TNotebookCard* card : root->findChildren<TNotebookCard*>())
        made += card->layoutsMade();
    return made;
}

} // namespace

TEST_F(HomeLibraryTest, TextsAreShapedOncePerContentAndWidthNotPerPaintOrMeasure)
{
    window = std::make_unique<QWidget>();
    window->resize(320, 400);
    auto* layout = new QVBoxLayout(window.get());
    const QString words
        = QStringLiteral("The budget review of the quarter, the hiring plan and the launch. ").repeated(4);
    auto* plain = new WText(words, { .maxLines = 2, .overflow = WTextOverflow::ellipsis });
    auto* highlighted = new HighlightText({ .term = QStringLiteral("budget"), .text = words, .maxLines = 3 });
    layout->addWidget(plain);
    layout->addWidget(highlighted);
    layout->addStretch(1);
    window->setAttribute(Qt::WA_DontShowOnScreen, true);
    window->show();
    settle();
    window->repaint();
    const int plainFirst = plain->layoutsMade();
    const int highlightedFirst = highlighted->layoutsMade();
    EXPECT_GT(plainFirst, 0);
    EXPECT_GT(highlightedFirst, 0);

    // Frames and measures at the widths already seen reuse what was shaped.
    for (int round = 0; round < 5; ++round) {
        window->repaint();
        EXPECT_FALSE(window->grab().isNull());
        EXPECT_GT(plain->heightForWidth(plain->width()), 0);
        EXPECT_GT(highlighted->heightForWidth(highlighted->width()), 0);
        plain->sizeHint();
        highlighted->sizeHint();
        plain->drawnLines();
    }
    EXPECT_EQ(plain->layoutsMade(), plainFirst);
    EXPECT_EQ(highlighted->layoutsMade(), highlightedFirst);

    // New text is shaped again, once per width it is asked at, and then kept as well.
    plain->setText(QStringLiteral("Another text, short"));
    settle();
    window->repaint();
    const int plainSecond = plain->layoutsMade();
    EXPECT_GT(plainSecond, plainFirst);
    for (int round = 0; round < 5; ++round) {
        window->repaint();
        plain->heightForWidth(plain->width());
    }
    EXPECT_EQ(plain->layoutsMade(), plainSecond);
    EXPECT_EQ(plain->drawnLines(), QStringList { QStringLiteral("Another text, short") });
}

TEST_F(HomeLibraryTest, CardTextsAreShapedOnceAcrossRepaintsAndRemeasures)
{
    fillLibrary(*library, *sources, 30);
    QList<NotebookModel> notebooks = library->notebooks;
    HPContent::Params params = paramsFor(notebooks);
    params.searchText = QStringLiteral("budget");
    HPContent* content = openLibrary(std::move(params));
    WMasonryGridView* grid = content->grid();
    ASSERT_NE(grid, nullptr);
    window->repaint();
    const int shaped = layoutsIn(window.get());
    EXPECT_GT(shaped, 0);
    for (int round = 0; round < 5; ++round) {
        window->repaint();
        for (int index : grid->builtIndexes()) {
            QWidget* card = grid->itemWidget(index);
            card->heightForWidth(card->width());
            card->sizeHint();
        }
    }
    EXPECT_EQ(layoutsIn(window.get()), shaped);
}

// A card shown once in its column lays each of its texts out once: measuring the card for the
// grid, placing it and painting it all use one layout. The rarer bodies' own text views may lay
// their text out at their widest size hint as well, and measure a highlighted text's width.
TEST_F(HomeLibraryTest, ACardShownOnceInAColumnShapesEachTextOnce)
{
    for (const QString& term : { QString(), QStringLiteral("budget") }) {
        SCOPED_TRACE(term.toStdString());
        fillLibrary(*library, *sources, 30);
        HPContent::Params params = paramsFor(library->notebooks);
        params.searchText = term;
        HPContent* content = openLibrary(std::move(params));
        WMasonryGridView* grid = content->grid();
        ASSERT_NE(grid, nullptr);
        window->repaint();
        int painted = 0;
        for (int index : grid->builtIndexes()) {
            const auto* card = qobject_cast<const TNotebookCard*>(grid->itemWidget(index));
            ASSERT_NE(card, nullptr);
            // The texts the card draws itself: the time, the title and a text body, each laid out
            // once for measuring, placing and painting alike.
            const int texts = 1 + (card->values().title ? 1 : 0)
                + (card->values().body.kind == NotebookCardBody::Kind::text ? 1 : 0);
            EXPECT_EQ(card->layoutsMade(), texts) << "card " << index;
            painted += texts == 3 ? 1 : 0;
            // The rarer bodies' own text views.
            for (const HighlightText* text : card->findChildren<HighlightText*>()) {
                const int made = text->layoutsMade();
                const bool fits = text->sizeHint().width() <= text->width();
                const int most = (fits ? 1 : 2) + (term.isEmpty() ? 0 : 1);
                EXPECT_LE(made, most) << "card " << index << ", " << text->objectName().toStdString();
            }
            for (const WText* text : card->findChildren<WText*>())
                EXPECT_EQ(text->layoutsMade(), 1) << "card " << index << ", \"" << text->text().toStdString() << '"';
        }
        EXPECT_GT(painted, 10);
        window.reset();
    }
}

TEST_F(HomeLibraryTest, ScrollingTenThousandNotebooksKeepsOnlyTheCardsNearTheViewportAlive)
{
    fillLibrary(*library, *sources, 10000);
    HPContent* content = openLibrary(paramsFor(library->notebooks));
    WMasonryGridView* grid = content->grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->itemCount(), 10000);
    QScrollBar* bar = grid->verticalScrollBar();
    const int viewport = grid->viewport()->height();
    ASSERT_GT(viewport, 0);

    int most = 0;
    int shortest = std::numeric_limits<int>::max();
    int steps = 0;
    for (;; ++steps) {
        settle();
        const int alive = liveCards(window.get());
        ASSERT_EQ(alive, grid->builtCount()) << "at " << bar->value();
        most = std::max(most, alive);
        for (int index : grid->builtIndexes())
            shortest = std::min(shortest, grid->itemRect(index).height());
        if (bar->value() >= bar->maximum() || steps > 20000)
            break;
        // Ten viewports at a time: the grid builds what each stop shows, not what it passed.
        bar->setValue(bar->value() + 10 * viewport);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_NE(grid->itemWidget(9999), nullptr) << "the last notebook shows at the end";
    EXPECT_EQ(grid->itemWidget(0), nullptr) << "the first ones went long ago";
    // What is built lies within a viewport of the visible part, and what lies two viewports
    // away goes: no more rows than five viewports hold.
    const int rows = 5 * viewport / (shortest + int(grid->mainAxisSpacing())) + 2;
    EXPECT_LE(most, rows * grid->crossAxisCount());
    EXPECT_LT(most, 200);
}

TEST_F(HomeLibraryTest, TabMovesThroughTheCardsInOrderAndScrollsEachIntoView)
{
    fillLibrary(*library, *sources, 200);
    HPContent* content = openLibrary(paramsFor(library->notebooks), QSize(1000, 600));
    WMasonryGridView* grid = content->grid();
    ASSERT_NE(grid, nullptr);
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QWidget* first = grid->itemWidget(0);
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), first);
    // Well past the first screen, so the grid has to build and scroll on the way.
    for (int index = 1; index <= 40; ++index) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        QWidget* card = grid->itemWidget(index);
        ASSERT_NE(card, nullptr) << "card " << index << " is built once the keyboard reaches it";
        ASSERT_EQ(QApplication::focusWidget(), card) << "Tab went to card " << index;
        const QRect shown(card->mapTo(grid->viewport(), QPoint(0, 0)), card->size());
        EXPECT_TRUE(grid->viewport()->rect().contains(shown)) << "card " << index << " is in view";
    }
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
}

TEST_F(HomeLibraryTest, NewParametersKeepTheGridItsPlaceAndTheUnchangedCards)
{
    fillLibrary(*library, *sources, 300);
    HPContent* content = openLibrary(paramsFor(library->notebooks));
    WMasonryGridView* grid = content->grid();
    ASSERT_NE(grid, nullptr);
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(3000);
    settle();
    waitWidened(grid);
    ASSERT_GT(bar->value(), 0);
    QHash<int, QWidget*> before;
    for (int index : grid->builtIndexes())
        before.insert(index, grid->itemWidget(index));
    const int anchor = firstInView(grid);
    ASSERT_GT(anchor, 0);
    QWidget* anchorCard = grid->itemWidget(anchor);
    const int anchorTop = viewportTop(grid, anchorCard);
    const int renamed = anchor + 1;
    ASSERT_TRUE(before.contains(renamed));

    // One notebook renamed: only its card is built again, and the view holds still.
    QList<NotebookModel> notebooks = library->notebooks;
    notebooks[renamed].title = QStringLiteral("Renamed notebook");
    const int builtBefore = library->cardsBuilt;
    content->setParams(paramsFor(notebooks));
    settle();
    EXPECT_EQ(content->grid(), grid);
    EXPECT_EQ(library->cardsBuilt - builtBefore, 1);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != renamed && grid->itemWidget(it.key())) {
            EXPECT_EQ(grid->itemWidget(it.key()), it.value()) << "card " << it.key() << " kept";
        }
    }
    EXPECT_EQ(grid->itemWidget(anchor), anchorCard);
    EXPECT_EQ(viewportTop(grid, anchorCard), anchorTop);
    auto* card = qobject_cast<TNotebookCard*>(grid->itemWidget(renamed));
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card, before.value(renamed));
    EXPECT_EQ(card->values().title, QStringLiteral("Renamed notebook"));

    // Selection mode changes every card on hand (they are built again, narrower), and the first
    // notebook in view stays where it was on screen.
    const int inView = firstInView(grid);
    const int inViewOffset = grid->itemRect(inView).top() - bar->value();
    HPContent::Params selecting = paramsFor(notebooks);
    selecting.selectionMode = true;
    selecting.selectedIds = { *notebooks[renamed].id };
    content->setParams(selecting);
    settle();
    EXPECT_EQ(content->grid(), grid);
    EXPECT_EQ(grid->itemRect(inView).top() - bar->value(), inViewOffset);
    for (int index : grid->builtIndexes()) {
        auto* shown = qobject_cast<TNotebookCard*>(grid->itemWidget(index));
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown->checkCircle(), nullptr) << "card " << index << " shows its check circle";
    }

    // A notebook removed above the view: the first card in view stays where it is.
    const int first = firstInView(grid);
    ASSERT_GT(first, 0);
    QWidget* firstCard = grid->itemWidget(first);
    const int firstTop = viewportTop(grid, firstCard);
    notebooks.removeAt(0);
    selecting.notebooks = notebooks;
    content->setParams(selecting);
    settle();
    EXPECT_EQ(grid->itemWidget(first - 1), firstCard);
    EXPECT_EQ(viewportTop(grid, firstCard), firstTop);
}

// The home page over the same services: what a change of the store costs the library.
class HomeLibraryPageTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        library = std::make_shared<CardLibrary>();
        sources = std::make_shared<CardSources>();
        Services::set<NotebookServices>(library);
        Services::set<SourceServices>(sources);
    }
    // 2,000 notebooks in a window shown as on screen, so that frames are painted from what was
    // marked dirty, the library scrolled down and holding the focus (no blinking caret elsewhere
    // paints meanwhile); `widen` waits for the cards to take the window's width first and after.
    WMasonryGridView* showScrolledLibrary(bool widen)
    {
        fillLibrary(*library, *sources, 2000);
        openPage(false, QSize(1280, 800));
        if (!waitLoaded())
            return nullptr;
        window->hide();
        window->setAttribute(Qt::WA_DontShowOnScreen, false);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        settle();
        WMasonryGridView* grid = page->library() ? page->library()->grid() : nullptr;
        if (!grid)
            return nullptr;
        if (widen)
            waitWidened(grid);
        grid->verticalScrollBar()->setValue(4000);
        grid->setFocus();
        settle();
        if (widen)
            waitWidened(grid);
        window->repaint();
        return grid;
    }
    std::shared_ptr<CardLibrary> library;
    std::shared_ptr<CardSources> sources;
};

TEST_F(HomeLibraryPageTest, StoreChangesRebuildOnlyTheChangedCardsAndKeepTheScrollPosition)
{
    fillLibrary(*library, *sources, 300);
    openPage(false, QSize(1280, 800));
    ASSERT_TRUE(waitLoaded());
    settle();
    ASSERT_NE(page->library(), nullptr);
    WMasonryGridView* grid = page->library()->grid();
    ASSERT_NE(grid, nullptr);
    waitWidened(grid);
    grid->verticalScrollBar()->setValue(2500);
    settle();
    waitWidened(grid);
    const int position = grid->verticalScrollBar()->value();
    ASSERT_GT(position, 0);
    const QList<int> built = grid->builtIndexes();
    ASSERT_GE(built.size(), 4);
    const int changed = built[built.size() / 2];
    QWidget* other = grid->itemWidget(built.first());

    // A notebook of the store renamed.
    QList<NotebookModel> notebooks = library->notebooks;
    notebooks[changed].title = QStringLiteral("Renamed in the store");
    int builds = library->cardsBuilt;
    library->replace(notebooks);
    settle();
    EXPECT_EQ(page->library()->grid(), grid);
    EXPECT_EQ(grid->verticalScrollBar()->value(), position);
    EXPECT_EQ(library->cardsBuilt - builds, 1);
    EXPECT_EQ(grid->itemWidget(built.first()), other);
    auto* card = qobject_cast<TNotebookCard*>(grid->itemWidget(changed));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->values().title, QStringLiteral("Renamed in the store"));

    // A source's text changed: the card of its notebook shows it.
    const qint64 nid = *notebooks[changed].id;
    QList<SourceModel> list = sources->sources;
    list.removeIf([nid](const SourceModel& source) { return source.nid == nid; });
    list.prepend(homeSource(900000, nid, QStringLiteral("text"), QStringLiteral("Fresh transcript text")));
    builds = library->cardsBuilt;
    sources->replace(list);
    settle();
    EXPECT_EQ(library->cardsBuilt - builds, 1);
    EXPECT_EQ(grid->verticalScrollBar()->value(), position);
    card = qobject_cast<TNotebookCard*>(grid->itemWidget(changed));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->values().body.text, QStringLiteral("Fresh transcript text"));

    // Nothing of the library changed: nothing is built.
    builds = library->cardsBuilt;
    library->replace(notebooks);
    settle();
    EXPECT_EQ(library->cardsBuilt, builds);
}

// Opening a notebook from the library, from a folder's view of it or from search results, and
// leaving it with Escape brings the view back where it was left: the same grid, scrolled to the same
// place, the same card at the same height in the view, the same search.
TEST_F(HomeLibraryPageTest, LeavingANotebookReturnsToTheLibraryWhereItWasLeft)
{
    fillLibrary(*library, *sources, 300);
    for (NotebookModel& notebook : library->notebooks)
        notebook.fid = 9;
    auto folders = std::make_shared<ListedFolders>();
    folders->folders = { homeFolder(9, QStringLiteral("Work")) };
    Services::set<FolderServices>(folders);
    openPage(false, QSize(1280, 800));
    ASSERT_TRUE(waitLoaded());
    settle();

    enum class View { library, folder, search };
    for (const View view : { View::library, View::folder, View::search }) {
        SCOPED_TRACE(view == View::library ? "the whole library" : view == View::folder ? "a folder's view" : "search results");
        // Matches notebooks 1, 10-19 and 100-199 of the 300.
        const QString term = QStringLiteral("Notebook 1");
        if (view == View::folder)
            page->handleFolderChanged(folders->folders.first());
        if (view == View::search) {
            page->handleTapAllNotebooks();
            page->sidebar()->searchField()->setText(term);
            page->search()->submit(term);
        }
        settle();
        ASSERT_NE(page->library(), nullptr);
        QPointer<WMasonryGridView> grid = page->library()->grid();
        ASSERT_NE(grid, nullptr);
        waitWidened(grid);
        grid->verticalScrollBar()->setValue(2500);
        settle();
        waitWidened(grid);
        const int place = grid->verticalScrollBar()->value();
        ASSERT_GT(place, 0);
        const int first = firstInView(grid);
        ASSERT_GE(first, 0);
        QPointer<QWidget> firstCard = grid->itemWidget(first);
        const int firstTop = viewportTop(grid, firstCard);

        // The card opens its notebook as Return on it does.
        QTest::keyClick(firstCard, Qt::Key_Return);
        settle();
        ASSERT_NE(page->column()->details(), nullptr);
        EXPECT_TRUE(page->column()->details()->isVisible());
        EXPECT_FALSE(grid->isVisible());

        QTest::keyClick(window.get(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(page->nav().notebookId.has_value());
        EXPECT_EQ(page->column()->details(), nullptr);
        ASSERT_NE(page->library(), nullptr);
        ASSERT_EQ(page->library()->grid(), grid) << "the library was built anew";
        EXPECT_TRUE(grid->isVisible());
        EXPECT_EQ(grid->verticalScrollBar()->value(), place);
        ASSERT_EQ(grid->itemWidget(first), firstCard);
        EXPECT_EQ(viewportTop(grid, firstCard), firstTop);
        EXPECT_EQ(view == View::folder, page->nav().folder.has_value());
        EXPECT_EQ(page->nav().searchText, view == View::search ? term : QString());
        EXPECT_EQ(grid->itemCount(), view == View::search ? 111 : 300);
    }
}

// Sources whose "audio2" ones have a transcription to resume.
class JobSources : public CardSources {
public:
    QList<qint64> processed;
    bool hasJobItem(const SourceModel& source) const override { return source.type == QStringLiteral("audio2"); }
    QCoro::Task<void> processJob(SourceModel source) override
    {
        processed.append(source.id.value_or(0));
        co_return;
    }
};

// The head the next start reads first holds every card the first screen shows, with the cards at
// their shortest, in windows of several shapes; a window shows more than the head would be cut.
TEST_F(HomeLibraryPageTest, TheHeadTheNextStartReadsHoldsEveryCardTheFirstScreenShows)
{
    QList<NotebookModel> notebooks;
    for (int i = 0; i < 400; ++i)
        notebooks.append(homeNotebook(i + 1, QStringLiteral("N%1").arg(i), -i * 1000));
    library->notebooks = notebooks;
    openPage();
    ASSERT_TRUE(waitLoaded());
    int smallest = NotebookProvider::kHeadSize;
    for (const QSize size : { QSize(1280, 800), QSize(900, 1300), QSize(2400, 1400), QSize(500, 400) }) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        settle();
        WMasonryGridView* grid = page->library() ? page->library()->grid() : nullptr;
        ASSERT_NE(grid, nullptr);
        const QRect view(0, grid->verticalScrollBar()->value(), grid->viewport()->width(), grid->viewport()->height());
        int shown = 0;
        for (int index : grid->builtIndexes())
            shown += grid->itemRect(index).intersects(view) ? 1 : 0;
        EXPECT_GT(shown, 1);
        EXPECT_LE(shown, NotebookProvider::headSize());
        // Sized to the window, not the largest head.
        EXPECT_LT(NotebookProvider::headSize(), std::max(4 * shown, 24));
        smallest = std::min(smallest, NotebookProvider::headSize());
    }
    EXPECT_LT(smallest, NotebookProvider::kHeadSize);
}

TEST_F(HomeLibraryPageTest, StartUpScansOfALargeLibraryGiveTheEventLoopTurnsBetweenSteps)
{
    fillLibrary(*library, *sources, 10);
    auto jobs = std::make_shared<JobSources>();
    QList<SourceModel> list;
    for (int i = 0; i < 1200; ++i)
        list.append(homeSource(1000 + i, 1 + i % 10, QStringLiteral("text2"), QStringLiteral("Kept text")));
    list.append(homeSource(5000, 1, QStringLiteral("audio2")));
    jobs->replace(list);
    Services::set<SourceServices>(jobs);
    openPage();
    // The turn that ends the load starts the scan for transcriptions to resume; it stops after its
    // first step, well before the last source, and goes on in later turns.
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(jobs->processed.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !jobs->processed.isEmpty(); }));
    EXPECT_EQ(jobs->processed, QList<qint64> { 5000 });
}

namespace {

// The paint events of one window: which widgets painted, and the area painted on the window
// itself.
class WindowPaints : public QObject {
public:
    explicit WindowPaints(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~WindowPaints() override { qApp->removeEventFilter(this); }
    QRegion onWindow;
    QList<QPointer<QWidget>> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == m_window)
            onWindow += static_cast<QPaintEvent*>(event)->region();
        else if (m_window->isAncestorOf(widget))
            painted.append(widget);
        return false;
    }

private:
    QWidget* m_window;
};

// Where the shown cards of `grid` and their shadows lie in the window.
QRegion cardShadows(const WMasonryGridView* grid)
{
    QRegion area;
    for (int index : grid->builtIndexes()) {
        auto* card = qobject_cast<TNotebookCard*>(grid->itemWidget(index));
        if (!card || !card->isVisible())
            continue;
        const auto* panel = qobject_cast<const WContainer*>(card->panel());
        const QRectF box(panel->mapTo(grid->window(), QPoint(0, 0)), panel->size());
        area += WBoxShadowPainter::boundsWithShadows(box, panel->look().shadows).toAlignedRect();
    }
    return area;
}

// One wheel notch down on the grid, and the frame it paints.
void wheelFrame(WMasonryGridView* grid)
{
    QWidget* target = grid->viewport();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(
        at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    settle();
    QCoreApplication::sendPostedEvents(target->window(), QEvent::UpdateRequest);
}

} // namespace

TEST_F(HomeLibraryPageTest, AScrollStepRepaintsTheLibraryNotTheWholeWindow)
{
    WMasonryGridView* grid = showScrolledLibrary(false);
    ASSERT_NE(grid, nullptr);

    WindowPaints paints(window.get());
    // The grid, and the cards' shadows where they were and where they went.
    QRegion allowed(QRect(grid->mapTo(window.get(), QPoint(0, 0)), grid->size()));
    for (int step = 0; step < 8; ++step) {
        allowed += cardShadows(grid);
        wheelFrame(grid);
        allowed += cardShadows(grid);
    }
    ASSERT_GT(grid->verticalScrollBar()->value(), 4000);
    EXPECT_FALSE(paints.painted.isEmpty()) << "the cards were painted";
    const QRect beyond = (paints.onWindow - allowed).boundingRect();
    EXPECT_TRUE(beyond.isEmpty()) << "painted beyond the cards: " << beyond.x() << "," << beyond.y() << " "
                                  << beyond.width() << "x" << beyond.height();
    for (const QPointer<QWidget>& widget : std::as_const(paints.painted)) {
        if (widget) {
            EXPECT_FALSE(page->sidebar()->isAncestorOf(widget))
                << "the sidebar repainted: " << widget->metaObject()->className();
        }
    }
}

namespace {

// The area the grid's content repaints, within the viewport.
class ContentPaints : public QObject {
public:
    explicit ContentPaints(WMasonryGridView* grid)
        : m_grid(grid)
    {
        grid->content()->installEventFilter(this);
    }
    qint64 area = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRect visible(QPoint(0, m_grid->verticalScrollBar()->value()), m_grid->viewport()->size());
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region() & visible)
                area += qint64(rect.width()) * rect.height();
        }
        return false;
    }

private:
    WMasonryGridView* m_grid;
};

} // namespace

// A scroll step moves the library's painted pixels: the content repaints the strip that comes
// into view and the faded band at the viewport's end, not the whole viewport. The fade is the
// grid's own, at its end edge, and the New button stands below the viewport, not over it.
TEST_F(HomeLibraryPageTest, AScrollStepRepaintsTheExposedStripAndTheFadedBandOnly)
{
    WMasonryGridView* grid = showScrolledLibrary(true);
    ASSERT_NE(grid, nullptr);

    const WFadeEdgeOverlay* fade = grid->edgeFade();
    ASSERT_NE(fade, nullptr);
    const QRect band(fade->mapTo(grid->viewport(), QPoint(0, 0)), fade->size());
    EXPECT_EQ(band.bottom(), grid->viewport()->height() - 1);
    EXPECT_GT(band.height(), grid->viewport()->height() / 10);
    ASSERT_TRUE(page->newButtonSlot()->isVisible());
    const QRect button(page->newButtonSlot()->mapTo(window.get(), QPoint(0, 0)), page->newButtonSlot()->size());
    const QRect viewport(grid->viewport()->mapTo(window.get(), QPoint(0, 0)), grid->viewport()->size());
    EXPECT_FALSE(button.intersects(viewport)) << "button at " << button.y() << ", viewport to " << viewport.bottom();

    // Nothing lies over the viewport: no sibling above it or any of its holders covers it.
    for (QWidget* w = grid->content(); w && !w->isWindow(); w = w->parentWidget()) {
        const QList<QObject*> siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto* sibling = qobject_cast<QWidget*>(siblings[i]);
            if (!sibling || sibling->isHidden() || sibling->isWindow())
                continue;
            const QRect over(sibling->mapTo(window.get(), QPoint(0, 0)), sibling->size());
            EXPECT_FALSE(over.intersects(viewport)) << sibling->metaObject()->className() << " "
                                                    << sibling->objectName().toStdString() << " over the viewport";
        }
    }

    constexpr int kSteps = 8;
    ContentPaints paints(grid);
    for (int step = 0; step < kSteps; ++step) {
        const int before = grid->verticalScrollBar()->value();
        wheelFrame(grid);
        ASSERT_GT(grid->verticalScrollBar()->value(), before);
    }
    const double share = double(paints.area) / kSteps / (double(viewport.width()) * viewport.height());
    EXPECT_GT(share, 0.0);
    EXPECT_LT(share, 0.5) << "a step repainted " << share * 100 << "% of the viewport";
}
