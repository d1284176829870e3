// The notebook content view over the stand-in server: when notes are fetched, the load states,
// the cards' identity across note-store notifications, what a change to one note of a thousand
// costs, the cards built for the first frame and while scrolling, the link handler, the layout
// values and the host that feeds the view from the source store; snapshots of every state.
#include "kit/kit_message_keys.h"
#include "notebook_actions_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "data/keys.h"
#include "export/md_export_services.h"
#include "kit/ui/w_ui_clock.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/content/dp_content.h"
#include "notebooks/content/dp_content_source_mixin.h"
#include "notebooks/content/dp_content_source_notes.h"
#include "notebooks/content/progress_bar.h"
#include "notebooks/content/t_note_card.h"
#include "notebooks/content/transcribing_placeholder.h"
#include "recording/session/record_provider.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/source_files.h"
#include "sources/job/source_job.h"
#include "sources/job/source_job_item.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/brief/source_details_brief.h"
#include "sources/brief/source_seek_targets.h"
#include "kit/ui/w_loading.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/theme_fixture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

using namespace nbactionstest;
using DpContentLayout::Body;

namespace {

// A larger `day` gives a newer note, which the view lists nearer the top: days 1 and 2 in
// GridMetricsAndColumns come out as 82, 81. The text goes in as the answer of an Output through
// NoteModelExtension, so read it back through the extension rather than expecting it in a plain
// field set here.
NoteModel contentNote(qint64 id, qint64 nid, const QString& title, const QString& text, int day = 1,
    qint64 stat = NoteStat::summary)
{
    NoteModel note;
    note.id = id;
    note.nid = nid;
    note.stat = stat;
    note.title = title;
    note.updated_time = WDateTime::local(2026, 3, day, 9);
    Output output;
    output.answer = text;
    NoteModelExtension::setLazyData(note, output);
    return note;
}

// The two arguments select the waiting states that LayoutByState tells apart. Status 4 without a
// transcript address is audio still on its way, which sets the last layout flag; no status but an
// address is transcribed audio, which leaves that flag off.
SourceModel contentAudio(qint64 id, qint64 nid, std::optional<qint64> audioStatus, bool transcribed = false)
{
    SourceModel source;
    source.id = id;
    source.nid = nid;
    source.type = QStringLiteral("audio2");
    // The payload has to be created before the lines below write through it.
    source.payload = SourceModel::Payload {};
    source.payload->audio_status = audioStatus;
    source.payload->duration = 1800;
    // Recorded without live transcription: the server transcribes it.
    source.payload->is_live = false;
    if (transcribed)
        source.payload->url = QStringLiteral("https://files.example/transcript.json");
    return source;
}

// The pdf type alone gets a payload, holding a remote address; other types carry just their typed
// content. A test that reads the payload of a plain text source from here must expect none.
SourceModel contentText(qint64 id, qint64 nid, const QString& type = QStringLiteral("text2"))
{
    SourceModel source;
    source.id = id;
    source.nid = nid;
    source.type = type;
    source.content = QStringLiteral("Typed notes");
    if (type == QLatin1String("pdf2")) {
        source.payload = SourceModel::Payload {};
        source.payload->remote_url = QStringLiteral("https://files.example/a.pdf");
    }
    return source;
}

// `count` notes of the notebook, a minute apart, newest first; every third of two paragraphs.
// `plain`: to-do notes without items, whose cards have no body (cheaper to build).
QList<NoteModel> manyNotes(qint64 nid, int count, bool plain = false)
{
    // Note i gets the id 100000 + i, so the keys run from "100000" upwards and stay clear of the
    // small ids that tests add by hand, such as 99.
    QList<NoteModel> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        NoteModel note = plain
            ? contentNote(100'000 + i, nid, QStringLiteral("Note %1").arg(i), QString(), 1, NoteStat::todo)
            : contentNote(100'000 + i, nid, QStringLiteral("Note %1").arg(i),
                i % 3 ? QStringLiteral("Short note %1.").arg(i)
                      : QStringLiteral("First paragraph of note %1.\n\nSecond paragraph.").arg(i));
        // Replaces the March date set by contentNote, so the index is also the place in the list:
        // note 0 is the newest and note 999 is 59,940,000 ms older. The product is taken in 64
        // bits, since a 32-bit int would overflow from i = 35,792.
        note.updated_time = WDateTime::fromMillisecondsSinceEpoch(1'770'000'000'000 - qint64(i) * 60'000);
        list.append(note);
    }
    return list;
}

// The grid's viewport in its content's coordinates, `below` viewports further down.
QRect gridWindow(const WMasonryGridView* grid, int below = 0)
{
    // With `below` = 0 this is what shows now; with 1 the height doubles downwards. A viewport 700
    // high scrolled to 300 gives y 300 to 999, then 300 to 1699.
    const int height = grid->viewport()->height();
    return QRect(0, grid->verticalScrollBar()->value(), grid->viewport()->width(), height * (1 + below));
}

// The entries of the grid whose place meets `window`.
QList<int> entriesIn(const WMasonryGridView* grid, const QRect& window)
{
    // Asks the grid for the place of its entries whether or not they have a widget, so the answer
    // doesn't depend on what was built. The indexes come out ascending, which lets a test compare
    // them directly with builtIndexes(). Entries that merely touch the window's edge don't count,
    // as QRect::intersects needs a shared pixel.
    QList<int> indexes;
    for (int i = 0; i < grid->itemCount(); ++i)
        if (grid->itemRect(i).intersects(window))
            indexes.append(i);
    return indexes;
}

// Holds the windows' frames back while alive: what a view leaves for after its first frame
// waits. The held update requests are posted again at the end.
class NoFrames : public QObject {
public:
    // A filter on the application object sees an event before its receiver does, so one object
    // holds back the windows of the whole test without knowing them.
    NoFrames() { qApp->installEventFilter(this); }
    ~NoFrames() override
    {
        // The filter comes off first, then one request is posted for each held receiver. QPointer
        // turns null when its object is destroyed, so a window that died during the hold is
        // skipped. The low priority lets other queued events go ahead of the repaint.
        qApp->removeEventFilter(this);
        for (const QPointer<QObject>& receiver : std::as_const(m_held))
            if (receiver)
                QCoreApplication::postEvent(receiver, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            // Repeated requests for the same window collapse into one entry, so it gets a single
            // request back at the end.
            if (!m_held.contains(watched))
                m_held.append(watched);
            return true;
        }
        // An expose can also make a window paint, so it is stopped as well, but it is not recorded
        // and so not posted again. Other events pass through, which lets a load finish while
        // frames are held.
        return event->type() == QEvent::Expose;
    }

private:
    QList<QPointer<QObject>> m_held;
};

// Shares its name with the helper that builds a text source; the argument types choose between
// them. This one joins the texts that would show if `view` itself were shown, in child order: the
// failure body reads "Something went wrong|Refresh". Hidden labels are left out.
QString contentText(const QWidget* view)
{
    QStringList texts;
    for (const WText* text : view->findChildren<WText*>())
        if (text->isVisibleTo(view))
            texts.append(text->text());
    return texts.join(QLatin1Char('|'));
}

// Views are created by open(), brought to rest by loaded(), and measured with fetches() for server
// traffic and `initialized` for the announcements of loaded notes. The views are owned here, so
// they can be dropped in the middle of a test to imitate closing and reopening a page.
class DpContentTest : public NotebookActionsFixture {
protected:
    void SetUp() override
    {
        NotebookActionsFixture::SetUp();
        Services::set<ExportServices>(std::make_shared<MdExportServices>());
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
        // The emitter is reached through instance() and outlives the test, and the lambda captures
        // the fixture without a context object. Qt therefore can't drop the connection by itself,
        // and the handle is kept for TearDown.
        initializedWatch
            = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::initializedNotes,
                [this](const QList<NoteModel>& notes) { initialized.append(int(notes.size())); });
    }
    void TearDown() override
    {
        // The order matters: first no more signals into this object, then the views go, then the
        // events they left behind run, and only after that does the base fixture take down what
        // they were using.
        QObject::disconnect(initializedWatch);
        views.clear();
        kittest::drainEvents();
        NotebookActionsFixture::TearDown();
    }

    // Shows the view without a window on the screen, so it still gets its show and resize events.
    // The size is set before showing, so the first layout already has the right width. The pointer
    // returned is owned by `views` and dangles after views.clear().
    DpContentSourceNotes* open(DpContentSourceNotes::Params params, QSize size = QSize(1100, 720))
    {
        auto view = std::make_unique<DpContentSourceNotes>(std::move(params));
        view->resize(size);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        views.push_back(std::move(view));
        return views.back().get();
    }
    // Lets the load finish.
    void loaded(DpContentSourceNotes* view)
    {
        // Unset counts as unfinished too, because a view opened over a non-empty note list goes
        // from unset straight to success. A timeout ends this helper but not the calling test,
        // whose own checks then report the state.
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->stat() != WStat::loading && view->stat() != WStat::unset; }));
        kittest::drainEvents();
    }
    // Counts requests, not successes: a GET answered with 500 is included, which is why the failed
    // load and its retry add up to 2.
    int fetches() { return server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("GET")); }

    std::shared_ptr<WFakeUrlLauncher> launcher;
    std::vector<std::unique_ptr<DpContentSourceNotes>> views;
    // One entry per announcement, holding the number of notes announced. { 0, 0, 1 } means three
    // loads finished, and the last one had a note.
    QList<int> initialized;
    QMetaObject::Connection initializedWatch;
};

TEST_F(DpContentTest, FetchDecision)
{
    struct Case {
        bool isCreate;
        std::optional<qint64> id;
        bool refresh;
        bool loadedBefore;
        bool allowed;
    };
    // The rows show the precedence. A refresh wins over both other conditions, a notebook created
    // in this run is otherwise refused, and what remains depends on whether the id was loaded
    // before. A missing id follows the same rule under a key of its own.
    const QList<Case> cases {
        { false, 5, false, false, true },
        { false, 5, false, true, false },
        { true, 5, false, false, false },
        { true, 5, true, false, true },
        { false, 5, true, true, true },
        { false, std::nullopt, false, false, true },
        { false, std::nullopt, false, true, false },
    };
    for (const Case& item : cases) {
        QSet<qint64> loaded;
        // A notebook without an id is tracked under -1, so opening it a second time is refused
        // just like a numbered one.
        if (item.loadedBefore)
            loaded.insert(item.id.value_or(-1));
        // The call both decides and records: `loaded` is passed to be changed. The row { true, 5,
        // false, false } is refused, yet 5 is in the set afterwards, so a later plain opening
        // would be refused as well.
        EXPECT_EQ(DpContentSourceMixin::fetchAllowed(item.isCreate, item.id, item.refresh, loaded), item.allowed);
        // Marked loaded in any case.
        EXPECT_TRUE(loaded.contains(item.id.value_or(-1)));
    }
}

TEST_F(DpContentTest, FirstOpeningInARunFetchesOnceUntilTheCacheIsCleared)
{
    const NotebookModel nb = serverNotebook(5);
    auto* first = open({ .notebook = nb });
    loaded(first);
    EXPECT_EQ(first->stat(), WStat::success);
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_notes"), QStringLiteral("GET")).queryValue("nid"), QStringLiteral("5"));
    // An empty answer is still announced, as a load of 0 notes; listeners can't take the signal to
    // mean that there are notes.
    EXPECT_EQ(initialized, QList<int> { 0 });
    views.clear();

    // The server had nothing, so the local store stays empty: a reopen still does not ask.
    await(notes->stop(false));
    auto* again = open({ .notebook = nb });
    loaded(again);
    EXPECT_EQ(fetches(), 1);
    // The second 0 comes from a load that sent no request: skipping the fetch doesn't skip the
    // announcement.
    EXPECT_EQ(initialized, (QList<int> { 0, 0 }));
    views.clear();

    // After a synchronisation empties the set, the next opening asks once more.
    await(notes->stop(false));
    // Without this the notebook would still count as loaded, and the third opening would miss the
    // record added below. The record is placed on the server before the view opens, since opening
    // starts the load.
    NotebookUtils::clearInitNoteCache();
    server.addRecord(QStringLiteral("zub_notes"), contentNote(41, 5, QStringLiteral("Minutes"), QStringLiteral("Text")).toJson());
    auto* third = open({ .notebook = nb });
    loaded(third);
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(initialized, (QList<int> { 0, 0, 1 }));
    EXPECT_EQ(third->cardOrder(), QStringList { "41" });
}

TEST_F(DpContentTest, ANotebookCreatedInThisRunFetchesOnlyOnRefresh)
{
    const NotebookModel nb = serverNotebook(6);
    // The server does hold a note, so the empty list checked below comes from the request being
    // skipped and not from there being nothing to fetch.
    server.addRecord(QStringLiteral("zub_notes"), contentNote(61, 6, QStringLiteral("Old"), QStringLiteral("Text")).toJson());
    auto* view = open({ .notebook = nb, .isCreate = true });
    loaded(view);
    EXPECT_EQ(view->stat(), WStat::success);
    EXPECT_EQ(fetches(), 0);
    EXPECT_TRUE(view->cardOrder().isEmpty());

    // A refresh overrides the created-in-this-run rule, as the { true, 5, true } row of
    // FetchDecision states, and the note that was on the server all along appears.
    view->refresh();
    loaded(view);
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(view->cardOrder(), QStringList { "61" });
}

TEST_F(DpContentTest, AFailedLoadShowsTheErrorAndItsRefreshReloadsWithReset)
{
    const NotebookModel nb = serverNotebook(7);
    server.addRecord(QStringLiteral("zub_notes"), contentNote(71, 7, QStringLiteral("Kept"), QStringLiteral("Text")).toJson());
    // Fails one request and then steps aside, so the retry further down reaches the record added
    // above.
    server.script("GET", "/rest/zub_notes", Scripted::http(500).times(1));
    auto* view = open({ .notebook = nb, .sources = { contentText(1, 7) } });
    loaded(view);
    ASSERT_EQ(view->stat(), WStat::error);
    EXPECT_EQ(view->layoutValues().body, Body::error);
    QWidget* failure = view->shownBody()->findChild<QWidget*>(QStringLiteral("loadFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(contentText(failure), QStringLiteral("Something went wrong|Refresh"));
    // The pane stays, capped at 0.6 of the screen's height.
    ASSERT_NE(view->sourcePane(), nullptr);
    EXPECT_TRUE(view->sourcePane()->isVisibleTo(view));
    // The cap is worked out from the screen's height, not the view's: a screen height of 800 would
    // give 480. Rounding has to match the view's own, as the comparison is exact.
    EXPECT_EQ(view->sourcePane()->maximumHeight(), int(std::lround(WScreenUtil::instance().sh(0.6))));
    // A failed load is not announced. The single { 1 } expected after the retry shows that nothing
    // was sent late for the failure either.
    EXPECT_TRUE(initialized.isEmpty());

    auto* button = failure->findChild<WContainer*>(QStringLiteral("loadFailureRefresh"));
    ASSERT_NE(button, nullptr);
    // A real click in the middle of the button, so the path from the mouse through the button to
    // the reload is covered and not just refresh().
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    loaded(view);
    EXPECT_EQ(view->stat(), WStat::success);
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(view->cardOrder(), QStringList { "71" });
    EXPECT_EQ(initialized, QList<int> { 1 });
    // QWIDGETSIZE_MAX is Qt's value for no maximum, so the cap of the error state has to be lifted
    // again, not merely enlarged.
    EXPECT_EQ(view->sourcePane()->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(DpContentTest, ListedNotesKeepTheSmallIndicatorUntilTheLoadEnds)
{
    const NotebookModel five = serverNotebook(5);
    const NotebookModel six = serverNotebook(6);
    // Fills and starts notebook 5 so that the shared note list is not empty when notebook 6 opens.
    // That is the condition for the small indicator; with an empty list the view would take the
    // loading layout tested below.
    await(NoteProvider::makeStore(5)->setList({ contentNote(51, 5, QStringLiteral("A"), QStringLiteral("a")) }));
    await(notes->start(five, false, false));
    ASSERT_FALSE(notes->list().isEmpty());

    // The delay keeps the load open long enough to look at the view in between; the checks that
    // follow run before the answer arrives.
    server.script("GET", "/rest/zub_notes", Scripted::delay(50).times(1));
    auto* view = open({ .notebook = six });
    // The spy is attached while the state is still unset, so it sees the changes from there on. A
    // count of 1 leaves room for just the step to success; passing through loading would make it
    // 2.
    QSignalSpy states(view->findChild<DpContentSourceMixin*>(), &DpContentSourceMixin::statChanged);
    EXPECT_EQ(view->layoutValues().body, Body::smallIndicator);
    EXPECT_EQ(view->stat(), WStat::unset);
    loaded(view);
    EXPECT_EQ(view->stat(), WStat::success);
    // Straight from unset to success: the loading layout never showed.
    EXPECT_EQ(states.count(), 1);

    // An empty list shows the loading layout: title, pane and the indicator.
    await(notes->stop(false));
    // The first opening marked notebook 6 as loaded. Unless the set is emptied, this second
    // opening would skip its request and there would be no loading state to see.
    NotebookUtils::clearInitNoteCache();
    server.script("GET", "/rest/zub_notes", Scripted::delay(50).times(1));
    auto* second = open({ .notebook = six, .sources = { contentText(2, 6) } });
    // Compares the whole set of layout values; the fields not named keep their defaults, so a flag
    // that came on by mistake fails here too.
    EXPECT_EQ(second->layoutValues(),
        (DpContentLayout::Values { .body = Body::loadingIndicator, .title = true, .pane = true }));
    EXPECT_TRUE(second->titleView()->isVisibleTo(second));
    loaded(second);
}

TEST_F(DpContentTest, LayoutByState)
{
    using V = DpContentLayout::Values;
    // These three sources drive the table: audio with a status and no transcript address, audio
    // with an address and no status, and a source that isn't audio. Only a lone audio source
    // without notes leads to the waiting body.
    const SourceModel transcribing = contentAudio(1, 5, 4);
    const SourceModel transcribed = contentAudio(1, 5, std::nullopt, true);
    const SourceModel pdf = contentText(1, 5, QStringLiteral("pdf2"));
    struct Case {
        const char* name;
        WStat stat;
        bool empty;
        QList<SourceModel> sources;
        bool embedded;
        V values;
    };
    // The values are positional: body, title, pane, then two flags. The fourth is set just for two
    // sources without notes, the fifth just for audio still on its way. The title goes in the
    // error state and when embedded, and the pane needs at least one source. When a field is added
    // to Values, check the order here.
    const QList<Case> cases {
        { "unset", WStat::unset, true, { transcribing }, false, V {} },
        { "loading", WStat::loading, true, { pdf }, false, { Body::loadingIndicator, true, true, false, false } },
        { "loading embedded", WStat::loading, true, { pdf }, true, { Body::loadingIndicator, false, true, false, false } },
        { "error", WStat::error, true, { pdf }, false, { Body::error, false, true, false, false } },
        { "audio on its way", WStat::success, true, { transcribing }, false, { Body::audioWaiting, true, true, false, true } },
        { "audio transcribed", WStat::success, true, { transcribed }, false, { Body::audioWaiting, true, true, false, false } },
        { "audio with notes", WStat::success, false, { transcribing }, false, { Body::notes, true, true, false, false } },
        { "pdf without notes", WStat::success, true, { pdf }, false, { Body::notes, true, true, false, false } },
        { "two sources no notes", WStat::success, true, { pdf, transcribing }, false, { Body::notes, true, true, true, false } },
        { "two sources with notes", WStat::success, false, { pdf, transcribing }, true, { Body::notes, false, true, false, false } },
        { "no source", WStat::success, true, {}, false, { Body::notes, true, false, false, false } },
    };
    // Every row is checked even after one fails, and the name printed tells which combination it
    // was.
    for (const Case& item : cases)
        EXPECT_EQ(DpContentLayout::resolve(item.stat, item.empty, item.sources, item.embedded), item.values) << item.name;
}

TEST_F(DpContentTest, GridMetricsAndColumns)
{
    const NotebookModel nb = serverNotebook(8);
    await(NoteProvider::makeStore(8)->setList({ contentNote(81, 8, QStringLiteral("A"), QStringLiteral("a")),
        contentNote(82, 8, QStringLiteral("B"), QStringLiteral("b"), 2) }));
    auto* wide = open({ .notebook = nb, .sources = { contentText(1, 8) } }, QSize(1100, 700));
    loaded(wide);
    ASSERT_EQ(wide->layoutValues().body, Body::notes);
    const WScreenUtil& screen = WScreenUtil::instance();
    WMasonryGridView* grid = wide->grid();
    // The expected spacings go through the same screen scaling as the view, so the check holds at
    // any scale factor. The bottom padding is far larger than the gaps: it gives the last card
    // room to scroll clear of a bar floating over the foot.
    EXPECT_DOUBLE_EQ(grid->mainAxisSpacing(), screen.h(16));
    EXPECT_DOUBLE_EQ(grid->crossAxisSpacing(), screen.w(32));
    EXPECT_EQ(grid->padding(), QMarginsF(screen.w(16), 0, screen.w(16), screen.h(132)));
    EXPECT_EQ(grid->crossAxisCount(), DpContentLayout::crossAxisCount(false, wide));
    EXPECT_EQ(grid->crossAxisCount(), 2);
    EXPECT_TRUE(wide->titleView()->isVisibleTo(wide));
    // The key must lead to this view's title, so that code which looks the title up by key finds
    // the widget on show.
    EXPECT_EQ(Keys::detailsNotebookTitleKey().currentWidget(), wide->titleView());
    // Newest first.
    EXPECT_EQ(wide->cardOrder(), (QStringList { "82", "81" }));

    // Embedded in a narrow split view: one column and no title of its own.
    auto* narrow = open({ .notebook = nb, .sources = { contentText(1, 8) }, .macEmbedded = true }, QSize(1000, 700));
    loaded(narrow);
    EXPECT_EQ(narrow->grid()->crossAxisCount(), 1);
    EXPECT_FALSE(narrow->titleView()->isVisibleTo(narrow));
    // The column count is read straight after the resize, with no pass of the event loop between,
    // so it has to follow the width at once. It goes from one column at 1000 to two at 1400.
    narrow->resize(1400, 700);
    EXPECT_EQ(narrow->grid()->crossAxisCount(), 2);
}

TEST_F(DpContentTest, ANotificationRebuildsOnlyTheChangedCards)
{
    const NotebookModel nb = serverNotebook(9);
    await(NoteProvider::makeStore(9)->setList({ contentNote(91, 9, QStringLiteral("One"), QStringLiteral("1"), 1),
        contentNote(92, 9, QStringLiteral("Two"), QStringLiteral("2"), 2),
        contentNote(93, 9, QStringLiteral("Three"), QStringLiteral("3"), 3) }));
    auto* view = open({ .notebook = nb });
    loaded(view);
    ASSERT_EQ(view->cardOrder(), (QStringList { "93", "92", "91" }));
    // cardsBuilt() is a running total, not the number of cards alive: it goes to 4 with the new
    // note below, while the deletion shows in cardOrder() and itemCount().
    EXPECT_EQ(view->cardsBuilt(), 3);
    // The pointers are kept to prove identity: the same address after a notification means the
    // card was updated in place and did not lose its own state.
    TNoteCard* one = view->cardOf(QStringLiteral("91"));
    TNoteCard* two = view->cardOf(QStringLiteral("92"));
    const int twoFrames = two->frameBuilds();

    // The edit is made on a copy and handed to the note store, so it reaches the card by the
    // store's notification, the same way as an edit made elsewhere.
    NoteModel changed = one->note();
    changed.title = QStringLiteral("One, renamed");
    notes->updateLocal(changed);
    kittest::drainEvents();
    EXPECT_EQ(view->cardsBuilt(), 3);
    EXPECT_EQ(view->cardOf(QStringLiteral("91")), one);
    EXPECT_EQ(one->note().title, QStringLiteral("One, renamed"));
    // The neighbour's build count must not move. Equal pointers alone would not show that a card
    // was kept but needlessly drawn up again.
    EXPECT_EQ(two->frameBuilds(), twoFrames);

    // A new note gets one new card; a deleted one loses its card.
    await(notes->addToLocal(contentNote(94, 9, QStringLiteral("Four"), QStringLiteral("4"), 4)));
    kittest::drainEvents();
    EXPECT_EQ(view->cardsBuilt(), 4);
    EXPECT_EQ(view->cardOrder(), (QStringList { "94", "93", "92", "91" }));
    // The note is read from the card before the deletion. After the events are drained `two` may
    // be gone, so the checks ask the view by key and don't touch the pointer again.
    await(notes->deleteNote(two->note()));
    kittest::drainEvents();
    EXPECT_EQ(view->cardOrder(), (QStringList { "94", "93", "91" }));
    EXPECT_EQ(view->cardOf(QStringLiteral("92")), nullptr);
    EXPECT_EQ(view->grid()->itemCount(), 3);

    // Closing a card is kept in the store's expand map, and the card stays.
    one->frame()->toggle();
    kittest::drainEvents();
    EXPECT_FALSE(notes->isExpanded(one->note()));
    EXPECT_EQ(view->cardOf(QStringLiteral("91")), one);
}

TEST_F(DpContentTest, AChangeToOneNoteOfAThousandResetsOnlyItsCard)
{
    const NotebookModel nb = serverNotebook(14);
    const QList<NoteModel> list = manyNotes(14, 1000);
    await(NoteProvider::makeStore(14)->setList(std::vector<NoteModel>(list.begin(), list.end())));
    auto* view = open({ .notebook = nb });
    loaded(view);
    ASSERT_EQ(view->cardOrder().size(), 1000);
    const QString first = view->cardOrder().first();
    const QString last = view->cardOrder().last();
    // Sets the scene for both halves of the test: the first note has a card and the last one has
    // none, because the grid builds cards just around what shows.
    ASSERT_TRUE(view->cardOf(first));
    ASSERT_FALSE(view->cardOf(last));
    // Three counters separate the costs: walks over the whole list, cards constructed, and cards
    // given a new note. `updates` is not const because the checks raise it in step with each
    // expected change.
    const int syncs = view->listSyncs();
    const int built = view->cardsBuilt();
    int updates = view->cardUpdates();
    // Remembers how often the frame of each existing card was built, keyed by note. More than one
    // is required, or the later check that the neighbours stay untouched would prove nothing.
    QHash<QString, int> frames;
    for (const QString& key : view->cardOrder())
        if (TNoteCard* card = view->cardOf(key))
            frames.insert(key, card->frameBuilds());
    ASSERT_GT(frames.size(), 1);

    // A note on screen: its card alone takes the change; the list is not walked.
    TNoteCard* card = view->cardOf(first);
    NoteModel renamed = card->note();
    renamed.title = QStringLiteral("Renamed");
    notes->updateLocal(renamed);
    kittest::drainEvents();
    // The increment sits inside the check: exactly one more update than before is expected, and
    // `updates` becomes the baseline for the next step.
    EXPECT_EQ(view->cardUpdates(), ++updates);
    EXPECT_EQ(view->listSyncs(), syncs);
    EXPECT_EQ(view->cardsBuilt(), built);
    EXPECT_EQ(view->cardOf(first), card);
    EXPECT_EQ(card->note().title, QStringLiteral("Renamed"));
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        ASSERT_TRUE(view->cardOf(it.key()));
        EXPECT_EQ(view->cardOf(it.key())->frameBuilds(), it.value()) << it.key().toStdString();
    }

    // A note off screen re-sets nothing; its card shows the change once built.
    NoteModel far = *notes->getItemByKey(last);
    // Changes a copy of the stored note. The store is the sole holder of this change until a card
    // for the last entry is built.
    far.title = QStringLiteral("Far away");
    notes->updateLocal(far);
    kittest::drainEvents();
    EXPECT_EQ(view->cardUpdates(), updates);
    EXPECT_EQ(view->listSyncs(), syncs);
    // Index 999 is the last of the thousand. Scrolling there makes the grid build a card that
    // didn't exist when the note changed, and it has to read the current note from the store.
    view->grid()->scrollToItem(999);
    kittest::drainEvents();
    ASSERT_TRUE(view->cardOf(last));
    EXPECT_EQ(view->cardOf(last)->note().title, QStringLiteral("Far away"));
    view->grid()->scrollToItem(0);
    kittest::drainEvents();
    // Fetched again, because the trip to the far end can release the first card and leave the old
    // pointer dangling.
    card = view->cardOf(first);
    ASSERT_TRUE(card);

    // A note being generated: the stream's first piece shows at once, the next ones once a
    // stream frame however many arrive, the finished note at once.
    updates = view->cardUpdates();
    NoteModel generated = card->note();
    generated.ws = true;
    generated.ws_status = QStringLiteral("creating");
    generated.ws_output = QStringLiteral("Draft");
    notes->updateLocal(generated);
    kittest::drainEvents();
    EXPECT_EQ(view->cardUpdates(), ++updates);
    // Thirty pieces arrive while the interface clock stands still. The store takes every one, but
    // the card keeps "Draft" and the update counter doesn't move; without this limit a fast stream
    // would lay out the card again for each piece.
    for (int i = 0; i < 30; ++i) {
        generated.ws_output->append(QStringLiteral(" more"));
        notes->updateLocal(generated);
    }
    kittest::drainEvents();
    EXPECT_EQ(view->cardUpdates(), updates);
    EXPECT_EQ(card->note().ws_output, QStringLiteral("Draft"));
    // One stream frame later a single update brings the card to the newest text. The pieces in
    // between are merged rather than played back one by one, so the total rises by 1 and not by
    // 30.
    WUiClock::instance().advance(DpContentSourceNotes::kStreamFrameMs);
    kittest::drainEvents();
    EXPECT_EQ(view->cardUpdates(), ++updates);
    EXPECT_EQ(card->note().ws_output, generated.ws_output);
    NoteModel finished = generated;
    // The finished note drops the stream fields and carries the text as its content. No clock step
    // follows, so the last change must bypass the frame limit; otherwise the card would go on
    // looking unfinished until the next frame.
    finished.ws = false;
    finished.ws_status.reset();
    finished.ws_output.reset();
    NoteModelExtension::setLazyContent(finished, *generated.ws_output);
    notes->updateLocal(finished);
    kittest::drainEvents();
    EXPECT_EQ(view->cardUpdates(), ++updates);
    EXPECT_FALSE(card->note().ws.value_or(false));
    EXPECT_EQ(view->listSyncs(), syncs);

    // A new note walks the list once and gets its card; the cards already built keep theirs
    // untouched, though they have drawn (and so decoded) their notes.
    NoteModel fresh = contentNote(99, 14, QStringLiteral("Fresh"), QStringLiteral("New"));
    // Later than the newest generated note, which stands at 1,770,000,000,000, so the fresh note
    // belongs at the top and moves every other entry down by one place.
    fresh.updated_time = WDateTime::fromMillisecondsSinceEpoch(1'780'000'000'000);
    await(notes->addToLocal(fresh));
    kittest::drainEvents();
    EXPECT_EQ(view->listSyncs(), syncs + 1);
    EXPECT_EQ(view->cardOrder().first(), QStringLiteral("99"));
    EXPECT_TRUE(view->cardOf(QStringLiteral("99")));
    // The new card is counted as built, not updated, and the shifted neighbours must not be given
    // their notes again merely because their index changed.
    EXPECT_EQ(view->cardUpdates(), updates);
}

TEST_F(DpContentTest, TheFirstFrameBuildsOnlyTheCardsItShowsAndThoseNearFollowAfterIt)
{
    const NotebookModel nb = serverNotebook(15);
    const QList<NoteModel> list = manyNotes(15, 1000);
    await(NoteProvider::makeStore(15)->setList(std::vector<NoteModel>(list.begin(), list.end())));
    auto* view = open({ .notebook = nb });
    WMasonryGridView* grid = view->grid();
    {
        // Set up after the view is opened but before the event loop delivers the load, so the
        // notes arrive while no frame can be drawn. Whatever is built inside this block was built
        // for the first frame alone.
        NoFrames noFrames;
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->stat() == WStat::success; }));
        kittest::drainEvents();
        const QList<int> shown = entriesIn(grid, gridWindow(grid));
        // At least four cards must show, or the exact comparison that follows would pass on a
        // nearly empty grid.
        ASSERT_GE(shown.size(), 4);
        EXPECT_EQ(grid->builtIndexes(), shown);
        EXPECT_EQ(view->cardsBuilt(), shown.size());
    }
    // After the first frame the cards of the next viewport are built, a few at a time.
    view->update();
    // Every poll asks for another frame, since the cards beyond the viewport are built in steps
    // after a frame; without new frames the wait could stall. It ends when each entry meeting the
    // current or the next viewport has a widget.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        view->update();
        const QList<int> near = entriesIn(grid, gridWindow(grid, 1));
        return std::all_of(near.begin(), near.end(), [&](int index) { return grid->itemWidget(index) != nullptr; });
    }));
    EXPECT_GT(view->cardsBuilt(), entriesIn(grid, gridWindow(grid)).size());
    // A loose upper limit: the work after the first frame must stop near the viewport and not run
    // on through the thousand notes.
    EXPECT_LT(view->cardsBuilt(), 60);
}

TEST_F(DpContentTest, LiveCardsStayBoundedWhileAThousandNotesScrollEndToEnd)
{
    const NotebookModel nb = serverNotebook(16);
    const QList<NoteModel> list = manyNotes(16, 1000, true);
    // Plain notes keep this run affordable, as it builds a card for each of the thousand on its
    // way down.
    await(NoteProvider::makeStore(16)->setList(std::vector<NoteModel>(list.begin(), list.end())));
    auto* view = open({ .notebook = nb });
    loaded(view);
    WMasonryGridView* grid = view->grid();
    QScrollBar* bar = grid->verticalScrollBar();
    const int viewport = grid->viewport()->height();
    // The shortest card gives the largest number that can fit in a given height, so a limit based
    // on it also holds where the cards are taller.
    int shortest = std::numeric_limits<int>::max();
    for (int index : grid->builtIndexes())
        shortest = std::min(shortest, grid->itemRect(index).height());
    ASSERT_GT(shortest, 0);
    // Built are the cards within one viewport of the view; kept, those within two more. With
    // the shortest card, that is what fits in five viewports, per column.
    const int rows = 5 * viewport / (shortest + int(grid->mainAxisSpacing())) + 2;
    // With a viewport of 700, a shortest card of 84 and a gap of 16, rows = 5 * 700 / 100 + 2 =
    // 37, and two columns allow 74 cards. The extra 2 covers cards cut by the upper and lower
    // edge.
    const int bound = grid->crossAxisCount() * rows;
    int most = 0;
    int steps = 0;
    // Both conditions are needed: the bar at its end and a card for the last note. The maximum is
    // read anew on each turn, so the loop still ends properly if the content's height changes on
    // the way.
    while (view->cardOf(view->cardOrder().last()) == nullptr || bar->value() < bar->maximum()) {
        // Ends the test instead of looping forever if the bar stops moving or the last card is
        // never built.
        ASSERT_LT(++steps, 2000);
        bar->setValue(bar->value() + viewport);
        view->update();
        kittest::drainEvents();
        // Released cards are deleted later, as the event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Counts the card widgets that really exist under the content, independently of the grid's
        // own bookkeeping, and then compares the two. Released cards still waiting for deletion
        // would be counted too, hence the explicit delivery of the deferred deletes above.
        const int live = int(grid->content()->findChildren<TNoteCard*>(Qt::FindDirectChildrenOnly).size());
        most = std::max(most, live);
        EXPECT_LE(live, bound) << "at " << bar->value();
        EXPECT_EQ(grid->builtCount(), live);
    }
    // A total of builds over the whole run, which shows that the small number of live cards comes
    // from releasing them and not from leaving notes without a card.
    EXPECT_GE(grid->buildsTotal(), 1000);
    EXPECT_GT(most, 0);
    EXPECT_LE(most, bound);
}

TEST_F(DpContentTest, TheLinkHandlerIsChosenAfterTheFirstFrameAndSeeksTheAudioPane)
{
    const NotebookModel nb = serverNotebook(10);
    auto* view = open({ .notebook = nb, .sources = { contentAudio(1, 10, std::nullopt, true) } });
    loaded(view);
    // The pane and the link handler have to use the same key: the handler sends its seek to
    // whatever is attached under it, so with different keys a click on a time would reach no
    // player.
    EXPECT_EQ(view->sourcePane()->params().seekKey, view->seekKey());
    view->update();
    // The choice waits for a frame, so one is asked for first and the wait is on handlerChosen().
    // Reading the handler earlier would find it empty for an audio source too.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->handlerChosen(); }));
    ASSERT_TRUE(bool(view->handler()));

    QObject player;
    QList<qint64> sought;
    // Stands in for the audio player: it registers under the view's key and writes down the
    // seconds it is asked for.
    SourceSeekTargets::attach(view->seekKey(), &player, [&](qint64 seconds) { sought.append(seconds); });
    // The handler tells its two kinds of link apart by their text. "01:05" becomes 1 * 60 + 5 = 65
    // seconds and opens nothing; the web address goes to the launcher and seeks nothing.
    view->handler()(QStringLiteral("01:05"));
    view->handler()(QStringLiteral("https://example.com/tides"));
    kittest::drainEvents();
    EXPECT_EQ(sought, QList<qint64> { 65 });
    ASSERT_EQ(launcher->launches.size(), 1u);
    EXPECT_EQ(launcher->launches.front().first, QUrl(QStringLiteral("https://example.com/tides")));

    // A text source's notes have no link handler.
    auto* text = open({ .notebook = nb, .sources = { contentText(2, 10) } });
    // Here too the choice is awaited first, because an empty handler before that point would say
    // nothing about text sources.
    text->update();
    ASSERT_TRUE(testsupport::waitUntil([&] { return text->handlerChosen(); }));
    EXPECT_FALSE(bool(text->handler()));
}

TEST_F(DpContentTest, TheHostFeedsTheOpenNotebooksSourcesAndANewKeyMakesANewView)
{
    const NotebookModel nb = serverNotebook(11);
    sources->setCurrentNotebook(nb);
    addSource(R"({"id":111,"nid":11,"type":"text2","content":"Typed"})");
    // The host makes its content view while it is constructed and feeds it the sources already in
    // the store, so the view can be examined without showing the host.
    DpContent host({ .contentKey = QStringLiteral("a"), .notebook = nb });
    host.resize(900, 600);
    ASSERT_EQ(host.content()->params().sources.size(), 1);
    DpContentSourceNotes* first = host.content();

    addSource(R"({"id":112,"nid":11,"type":"text2","content":"More"})");
    kittest::drainEvents();
    // A new source is passed to the existing view. Replacing the view would throw away its cards
    // and scroll position.
    EXPECT_EQ(host.content(), first);
    EXPECT_EQ(host.content()->params().sources.size(), 2);

    host.setParams({ .contentKey = QStringLiteral("a"), .notebook = nb, .macEmbedded = true });
    // With an unchanged contentKey, new parameters go into the same view; a different key, as in
    // the next step, gets a new one. The key is therefore what a caller changes to force a fresh
    // start.
    EXPECT_EQ(host.content(), first);
    EXPECT_TRUE(first->params().macEmbedded);
    // The page's bottom bar floats over the content's foot.
    auto* bar = new DetailsPageBottom({});
    host.setParams({ .contentKey = QStringLiteral("b"), .notebook = nb, .bottom = bar });
    EXPECT_NE(host.content(), first);
    kittest::drainEvents();
    // The host becomes the parent of the bar it is given and with that its owner, so the caller
    // must not delete it. The bar covers the full 900 of the width and is placed from the bottom
    // edge of the 600.
    EXPECT_EQ(bar->parentWidget(), &host);
    EXPECT_EQ(bar->geometry(), QRect(0, 600 - bar->height(), 900, bar->height()));
    EXPECT_EQ(bar->height(), int(std::lround(DetailsPageBottom::height())));
}

TEST_F(DpContentTest, SourcesThatBecomeCurrentSilentlyReachTheViewAtThePagesNextFeed)
{
    // A new notebook's page opens before its source is stored, and the store is pointed at the
    // notebook without a notification.
    const NotebookModel nb = serverNotebook(12);
    DpContent host({ .contentKey = QStringLiteral("a"), .notebook = nb });
    host.resize(900, 600);
    addSource(R"({"id":121,"nid":12,"type":"text2","content":"Pasted"})");
    kittest::drainEvents();
    // The second argument suppresses the notification, so the host isn't told and its view still
    // has no sources. The check that follows pins this down, as otherwise the step after it would
    // prove nothing.
    sources->setCurrentNotebook(nb, false);
    ASSERT_TRUE(host.content()->params().sources.isEmpty());

    // The parameters are the same as before. Feeding them again must still read the store afresh,
    // so an early return on equal parameters would leave the page without its source.
    host.setParams({ .contentKey = QStringLiteral("a"), .notebook = nb });
    ASSERT_EQ(host.content()->params().sources.size(), 1);
    EXPECT_EQ(host.content()->params().sources.first().content, QStringLiteral("Pasted"));
}

// --- Snapshots.

class DpContentSnapshotTest : public DpContentTest {
protected:
    // What a picture must show besides its pixels: the view as drawn, and the picture.
    using Check = std::function<void(DpContentSourceNotes* view, QWidget* page, const QImage& shot)>;

    // Calls `build` once per theme, each time with a new page that becomes the view's parent.
    // Anything a test uses up, such as a scripted answer or the loaded set, has to last for or be
    // renewed in both rounds. With `settle` off the picture is taken without waiting for the load.
    void shoot(const QString& name, const std::function<DpContentSourceNotes*(QWidget* page)>& build, QSize size,
        bool settle = true, const Check& check = {})
    {
        for (const bool isDark : { false, true }) {
            SCOPED_TRACE(isDark ? "dark" : "light");
            // Declared before the page, so at the end of a round the page is destroyed first,
            // while the theme it was drawn with is still in force.
            std::unique_ptr<WThemeModeSwitcher> mode;
            if (isDark)
                mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
            QWidget page;
            testsupport::fillThemeBackground(page);
            auto* column = new QVBoxLayout(&page);
            column->setContentsMargins(0, 0, 0, 0);
            page.resize(size);
            page.setAttribute(Qt::WA_DontShowOnScreen);
            page.show();
            DpContentSourceNotes* view = build(&page);
            column->addWidget(view);
            if (settle) {
                EXPECT_TRUE(testsupport::waitUntil(
                    [&] { return view->stat() != WStat::loading && view->stat() != WStat::unset; }));
            }
            kittest::drainEvents();
            // The interface clock is moved by hand, so whatever runs on it is pictured at the same
            // moment each time, however slow the machine.
            WUiClock::instance().advance(600);
            kittest::drainEvents();
            const QImage shot
                = testsupport::writeSnapshot(&page, QStringLiteral("notebook_content_%1_%2").arg(name, isDark ? "dark" : "light"), size);
            ASSERT_FALSE(shot.isNull()) << name.toStdString();
            // The page's colour of the theme where nothing is drawn: the bottom-left corner.
            EXPECT_LE(testsupport::channelDistance(
                          shot.pixelColor(2, shot.height() - 3), myColorTheme().background.toQColor()),
                2);
            // The source pane spans the page, within it.
            if (SourceDetailsBrief* pane = view->sourcePane(); pane && pane->isVisibleTo(&page)) {
                const QRect box = rectIn(pane, &page);
                EXPECT_GE(box.left(), 0);
                // QRect::right() is the last column inside the rectangle, left + width - 1, so a
                // page 900 wide allows at most 899.
                EXPECT_LE(box.right(), page.width() - 1);
            }
            // The check is optional, and calling an empty std::function would throw. It runs after
            // the picture is taken, so it can't alter what was drawn.
            if (check)
                check(view, &page, shot);
        }
    }

    static int inset() { return int(std::lround(WScreenUtil::instance().w(DpContentLayout::kHorizontalPadding))); }

    static QRect rectIn(const QWidget* widget, const QWidget* page)
    {
        // mapTo needs `page` to be an ancestor of the widget, so use this just for parts inside
        // the page.
        return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
    }

    // The visible widget of type T under `root` whose centre is furthest down; null when none.
    template <typename T> static T* shownChild(QWidget* root, const QWidget* page)
    {
        // Starts with no candidate and replaces it when a visible child lies strictly lower, so of
        // two at the same height the first found stays. A null result is caught by the assertion
        // in expectCentredBelowThePane.
        T* found = nullptr;
        for (T* child : root->findChildren<T*>())
            if (child->isVisibleTo(page) && (!found || rectIn(child, page).center().y() > rectIn(found, page).center().y()))
                found = child;
        return found;
    }

    // Below the source pane (when it shows), horizontally centred on the page.
    static void expectCentredBelowThePane(DpContentSourceNotes* view, QWidget* page, const QWidget* part)
    {
        ASSERT_NE(part, nullptr);
        const QRect box = rectIn(part, page);
        // Two pixels of tolerance take up the rounding of odd widths and of the rectangle's
        // integer centre.
        EXPECT_NEAR(box.center().x(), page->width() / 2, 2);
        if (SourceDetailsBrief* pane = view->sourcePane(); pane && pane->isVisibleTo(page)) {
            EXPECT_GT(box.top(), rectIn(pane, page).bottom());
        }
        EXPECT_LE(box.bottom(), page->height());
    }

    // No two built cards of the grid overlap, and the first starts at the inset.
    static void expectCardsApart(WMasonryGridView* grid, int columns)
    {
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->crossAxisCount(), columns);
        // Looks at built cards alone, so it doesn't walk a long list. The first built entry is
        // expected in the left column, which holds while the grid is scrolled to the top.
        const QList<int> built = grid->builtIndexes();
        ASSERT_FALSE(built.isEmpty());
        EXPECT_EQ(grid->itemRect(built.first()).left(), inset());
        // Compares each pair once, n * (n - 1) / 2 in all: six cards make 15 comparisons.
        for (qsizetype i = 0; i < built.size(); ++i)
            for (qsizetype j = i + 1; j < built.size(); ++j)
                EXPECT_FALSE(grid->itemRect(built[i]).intersects(grid->itemRect(built[j]))) << built[i] << " " << built[j];
    }
};

TEST_F(DpContentSnapshotTest, LoadingAndError)
{
    const NotebookModel nb = serverNotebook(20, QStringLiteral("Weekly product sync"));
    // Still loading when drawn.
    server.script("GET", "/rest/zub_notes", Scripted::delay(1500).times(2));
    // The delay above is scripted twice because this runs once per theme, and waiting for the load
    // is switched off so that the picture catches the view in the middle of it.
    shoot(QStringLiteral("loading"),
        [&](QWidget* page) {
            // The light round marks the notebook as loaded. Without clearing that, the dark round
            // would skip the request and draw a finished page.
            NotebookUtils::clearInitNoteCache();
            return new DpContentSourceNotes({ .notebook = nb, .sources = { contentText(1, 20) } }, page);
        },
        QSize(900, 520), false,
        [](DpContentSourceNotes* view, QWidget* page, const QImage&) {
            EXPECT_EQ(view->stat(), WStat::loading);
            expectCentredBelowThePane(view, page, shownChild<WLoading>(view->shownBody(), page));
        });
    // Removes what is left of the delay before the failure is scripted. That one has no limit on
    // its number, so it answers the request of both themes.
    server.clearScripts();
    server.script("GET", "/rest/zub_notes", Scripted::http(500));
    shoot(QStringLiteral("error"),
        [&](QWidget* page) {
            await(notes->stop(false));
            NotebookUtils::clearInitNoteCache();
            return new DpContentSourceNotes({ .notebook = nb, .sources = { contentText(1, 20) } }, page);
        },
        QSize(900, 520), true,
        [](DpContentSourceNotes* view, QWidget* page, const QImage&) {
            EXPECT_EQ(view->stat(), WStat::error);
            // The message is looked up by its translated text, so the check covers the wording
            // shown and not merely that a widget exists.
            WText* message = nullptr;
            for (WText* text : view->shownBody()->findChildren<WText*>())
                if (text->isVisibleTo(page) && text->text() == wTr(Msg::commonSomethingWentWrong))
                    message = text;
            expectCentredBelowThePane(view, page, message);
            // The refresh button under the message, not over it.
            WText* refresh = nullptr;
            for (WText* text : view->shownBody()->findChildren<WText*>())
                if (text->isVisibleTo(page) && text->text() == wTr(Msg::commonRefresh))
                    refresh = text;
            ASSERT_NE(refresh, nullptr);
            EXPECT_GT(rectIn(refresh, page).top(), rectIn(message, page).bottom());
            EXPECT_NEAR(rectIn(refresh, page).center().x(), page->width() / 2, 2);
            // The pane may be lower than its cap but not higher; the extra pixel allows for
            // rounding in the layout.
            EXPECT_LE(view->sourcePane()->height(), int(std::lround(WScreenUtil::instance().sh(0.6))) + 1);
        });
}

TEST_F(DpContentSnapshotTest, WaitingForAudioAtEachStage)
{
    const NotebookModel nb = serverNotebook(21, QStringLiteral("Lecture on tides"));
    // Compression and upload have headings of their own, while stages 3, 4 and no stage at all
    // share the transcribing one. The headings are compared as message keys, so the table doesn't
    // depend on the language.
    const struct {
        std::optional<qint64> stage;
        QString heading;
    } stages[] = {
        { 1, QStringLiteral("details.source.compressing_dots") },
        { 2, QStringLiteral("details.source.uploading_dots") },
        { 3, QStringLiteral("details.source.transcribing") },
        { 4, QStringLiteral("details.source.transcribing") },
        { std::nullopt, QStringLiteral("details.source.transcribing") },
    };
    for (const auto& c : stages) {
        // The stage goes into the picture's name, from audio_stage_1 to audio_stage_none, so the
        // five runs don't overwrite one another.
        const QString name
            = QStringLiteral("audio_stage_%1").arg(c.stage ? QString::number(*c.stage) : QStringLiteral("none"));
        SCOPED_TRACE(name.toStdString());
        shoot(name,
            [&](QWidget* page) {
                return new DpContentSourceNotes({ .notebook = nb, .sources = { contentAudio(1, 21, c.stage) } }, page);
            },
            QSize(900, 620), true,
            [&c](DpContentSourceNotes* view, QWidget* page, const QImage&) {
                TranscribingPlaceholder* placeholder = view->placeholder();
                ASSERT_NE(placeholder, nullptr);
                EXPECT_EQ(placeholder->shownLines().heading, c.heading);
                EXPECT_TRUE(placeholder->progressBar()->isVisibleTo(page));
                expectCentredBelowThePane(view, page, placeholder);
                // The room of the floating bottom bar stays free under it.
                EXPECT_LE(rectIn(placeholder, page).bottom(),
                    page->height() - int(std::lround(WScreenUtil::instance().h(96))));
            });
    }
}

TEST_F(DpContentSnapshotTest, NotesWideAndEmbeddedNarrow)
{
    const NotebookModel nb = serverNotebook(22, QStringLiteral("Quarterly planning"));
    // The kinds combine as bit flags, here a summary that is also pinned. The four notes run from
    // day 5 down to day 2, one for each kind of card body drawn here.
    NoteModel pinned = contentNote(221, 22, QStringLiteral("Summary"),
        QStringLiteral("# Plan\n\nThe team agreed on **three goals**:\n\n- ship the mobile app\n- hire two engineers\n"
                       "- cut the cloud bill"),
        5, NoteStat::summary | NoteStat::pinned);
    NoteModel todo = contentNote(222, 22, QStringLiteral("Action items"), QString(), 4, NoteStat::todo);
    QList<TodoModel> items;
    for (const char* title : { "Send the budget", "Book the offsite", "Review the roadmap" }) {
        TodoModel item;
        item.title = QString::fromLatin1(title);
        items.append(item);
    }
    // The items are attached through the extension and not as text, which is why the note itself
    // was created with an empty string. The quiz below works the same way.
    NoteModelExtension::setLazyTodoList(todo, items);
    NoteModel meeting = contentNote(223, 22, QStringLiteral("Meeting minutes"),
        QStringLiteral("Attendees discussed the launch date and agreed to revisit it next week."), 3, NoteStat::meeting);
    NoteModel quiz = contentNote(224, 22, QStringLiteral("Quiz"), QString(), 2, NoteStat::quiz);
    QuizModel question;
    question.question = QStringLiteral("Which goal comes first?");
    question.options = { QStringLiteral("a"), QStringLiteral("b") };
    NoteModelExtension::setLazyQuizList(quiz, { question });
    await(NoteProvider::makeStore(22)->setList({ pinned, todo, meeting, quiz }));
    const QList<SourceModel> sources { contentText(1, 22) };
    shoot(QStringLiteral("notes_wide"),
        [&](QWidget* page) { return new DpContentSourceNotes({ .notebook = nb, .sources = sources }, page); },
        QSize(1100, 760), true,
        [](DpContentSourceNotes* view, QWidget* page, const QImage&) {
            // The same notes make two columns here and one in the embedded run below, which is
            // both narrower and marked as embedded.
            expectCardsApart(view->grid(), 2);
            // The grid starts under the pane.
            EXPECT_GT(rectIn(view->grid(), page).top(), rectIn(view->sourcePane(), page).bottom());
        });
    shoot(QStringLiteral("notes_embedded_narrow"),
        [&](QWidget* page) {
            return new DpContentSourceNotes({ .notebook = nb, .sources = sources, .macEmbedded = true }, page);
        },
        QSize(900, 760), true,
        [](DpContentSourceNotes* view, QWidget*, const QImage&) { expectCardsApart(view->grid(), 1); });
}

// The server out of reach when a recording's audio is uploaded: the pane keeps the lines heard
// while recording, and the placeholder says that the upload waits and tries again by itself.
TEST_F(DpContentSnapshotTest, AnUploadThatWaitsKeepsTheLiveLinesAndSaysSo)
{
    const NotebookModel nb = serverNotebook(25, QStringLiteral("Harbour briefing"));
    mountUser(QStringLiteral("user-login-12345678"));
    // A local object registered with a global registry: it has to be unmounted at the end, before
    // it goes out of scope, or the registry would keep a dangling address.
    RecordProvider recorder;
    WKeys::instance().mount(&recorder);
    SourceModel source = contentAudio(31, 25, std::nullopt);
    source.payload->file_name = QStringLiteral("rec.m4a");
    AudioTranscript heard;
    heard.start = 0;
    heard.content = QStringLiteral("The tide turns at noon, said the harbour master.");
    SourceTraits::setLazyAudioTranscripts(source, { heard });
    // The path is derived from the source, so the file name has to be set before this call. The
    // folder is then created, as ffmpeg doesn't make missing directories.
    const QString audio = SourceTraits::getLocalAudioPath(source);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(audio).absolutePath()));
    QProcess ffmpeg;
    // Makes a real one-second AAC file, so the job has audio to work on. The test needs ffmpeg on
    // the search path; when it can't be started, waitForFinished returns false and the assertion
    // stops the test.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", audio });
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    await(sources->addToLocal(source));
    // No limit on the number of failures, so retries within the pass and those made later by the
    // job's timer fail too, and the source stays in the waiting state until the pictures are
    // taken.
    server.script("POST", "/rest/zub_gcp_upload", Scripted::http(500));
    const std::optional<SourceJobItem> item = SourceJobItem::fromSource(source);
    ASSERT_TRUE(item);
    auto pass = testsupport::watch(SourceJob::instance().runPass(*item));
    // The clock is pushed on by 100 at every poll, so pauses the pass takes on that clock go by
    // without the test sitting through them.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        WUiClock::instance().advance(100);
        return pass->done;
    }));
    EXPECT_TRUE(pass->failure);
    ASSERT_TRUE(SourceJob::instance().uploadWaiting(QStringLiteral("31")));
    // The job's timer runs on: it tries again by itself.
    await(SourceJob::instance().processAndAutoRefresh(*item));
    // Read back from the store, so the view gets the source as the job left it and not the local
    // copy made before the pass.
    const SourceModel waiting = *sources->getItemByKey(QStringLiteral("31"));
    shoot(QStringLiteral("upload_waiting"),
        [&](QWidget* page) { return new DpContentSourceNotes({ .notebook = nb, .sources = { waiting } }, page); },
        QSize(900, 620), true,
        [](DpContentSourceNotes* view, QWidget* page, const QImage&) {
            TranscribingPlaceholder* placeholder = view->placeholder();
            ASSERT_NE(placeholder, nullptr);
            EXPECT_EQ(placeholder->shownLines().heading, QStringLiteral("details.source.waiting_to_upload"));
            EXPECT_EQ(placeholder->shownLines().lines,
                QList<QLatin1StringView>(
                    { "details.source.waiting_to_upload_1"_L1, "details.source.waiting_to_upload_2"_L1 }));
            EXPECT_FALSE(placeholder->progressBar()->isVisibleTo(page)) << "no progress while it waits";
            expectCentredBelowThePane(view, page, placeholder);
            EXPECT_TRUE(contentText(view->sourcePane()).contains(QStringLiteral("said the harbour master")))
                << contentText(view->sourcePane()).toStdString();
        });
    // The job is a shared instance with a timer still running; left alone, its waiting upload
    // would carry over into the tests that follow.
    SourceJob::instance().resetForTests();
    WKeys::instance().unmount(&recorder);
}

TEST_F(DpContentSnapshotTest, AThousandNotesDrawTheirFirstScreenOnly)
{
    const NotebookModel nb = serverNotebook(24, QStringLiteral("Quarterly planning"));
    const QList<NoteModel> list = manyNotes(24, 1000);
    await(NoteProvider::makeStore(24)->setList(std::vector<NoteModel>(list.begin(), list.end())));
    const WScreenUtil& screen = WScreenUtil::instance();
    for (const bool isDark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (isDark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        QWidget page;
        testsupport::fillThemeBackground(page);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        page.resize(1100, 760);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        auto* view = new DpContentSourceNotes({ .notebook = nb, .sources = { contentText(1, 24) } }, &page);
        column->addWidget(view);
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->stat() == WStat::success; }));
        kittest::drainEvents();
        WUiClock::instance().advance(600);
        kittest::drainEvents();
        const QImage shot = testsupport::writeSnapshot(&page,
            QStringLiteral("notebook_content_thousand_notes_%1").arg(isDark ? "dark" : "light"), QSize(1100, 760));
        EXPECT_FALSE(shot.isNull());

        WMasonryGridView* grid = view->grid();
        ASSERT_EQ(grid->crossAxisCount(), 2);
        ASSERT_EQ(view->cardOrder().size(), 1000);
        // Two columns from the padding, a column and a gap apart; the newest notes on top.
        const int left = int(std::lround(screen.w(DpContentLayout::kHorizontalPadding)));
        // At a scale of 1, with an inset of 16 and a gap of 32, a viewport 1100 wide gives (1100 -
        // 32 - 32) / 2 = 518 per column, and the second card starts at 16 + 518 + 32 = 566.
        const int gap = int(std::lround(screen.w(DpContentLayout::kCrossAxisSpacing)));
        const int width = grid->itemRect(0).width();
        EXPECT_NEAR(width, (grid->viewport()->width() - 2 * left - gap) / 2, 1);
        EXPECT_EQ(grid->itemRect(0).topLeft(), QPoint(left, 0));
        EXPECT_EQ(grid->itemRect(1).topLeft(), QPoint(left + width + gap, 0));
        ASSERT_TRUE(view->cardOf(view->cardOrder().first()));
        EXPECT_EQ(view->cardOf(view->cardOrder().first())->note().title, QStringLiteral("Note 0"));
        // Compares the widget's real position with the place the grid worked out, so a card that
        // was built but not moved there is noticed.
        EXPECT_EQ(view->cardOf(view->cardOrder().first())->geometry(), grid->itemRect(0));
        // Built: what shows and at most the next screen, never the thousand.
        EXPECT_LE(view->cardsBuilt(), int(entriesIn(grid, gridWindow(grid, 1)).size()));
    }
}

TEST_F(DpContentSnapshotTest, HostWithTheBottomBar)
{
    const NotebookModel nb = serverNotebook(23, QStringLiteral("Design review"));
    // The text is repeated one to five times, so the cards differ in height and the list has
    // something to scroll. Days rise with the index, so "Note 5" ends up on top.
    QList<NoteModel> list;
    for (int i = 0; i < 5; ++i)
        list.append(contentNote(230 + i, 23, QStringLiteral("Note %1").arg(i + 1),
            QStringLiteral("The review covered the navigation, the empty states and the onboarding flow. ").repeated(i + 1),
            i + 1, i % 2 ? NoteStat::meeting : NoteStat::summary));
    await(NoteProvider::makeStore(23)->setList(std::vector<NoteModel>(list.begin(), list.end())));
    sources->setCurrentNotebook(nb);
    addSource(R"({"id":231,"nid":23,"type":"text2","content":"Typed"})");
    for (const bool isDark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (isDark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        // A new bar is made for each theme, because the host takes it over and it goes away with
        // the host at the end of the round.
        DpContent host({ .contentKey = QStringLiteral("k"), .notebook = nb, .bottom = new DetailsPageBottom({}) });
        testsupport::fillThemeBackground(host);
        host.resize(1100, 640);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return host.content()->stat() == WStat::success; }));
        kittest::drainEvents();
        WUiClock::instance().advance(300);
        kittest::drainEvents();
        const QImage shot = testsupport::writeSnapshot(
            &host, QStringLiteral("notebook_content_host_%1").arg(isDark ? "dark" : "light"), QSize(1100, 640));
        ASSERT_FALSE(shot.isNull());
        // The bar floats at the foot, across the whole width.
        QWidget* bar = host.findChild<DetailsPageBottom*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->geometry(), QRect(0, 640 - bar->height(), 1100, bar->height()));
        // Sampled in the top-left corner, unlike the other pictures, since the bar covers the foot
        // here.
        EXPECT_LE(testsupport::channelDistance(shot.pixelColor(2, 2), myColorTheme().background.toQColor()), 2);
        // Scrolled to its end, the last note clears the bar.
        WMasonryGridView* grid = host.content()->grid();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        kittest::drainEvents();
        // Read after the scroll has been worked through, as the set of built cards changes with
        // the position.
        const QList<int> built = grid->builtIndexes();
        ASSERT_FALSE(built.isEmpty());
        // Finds the lowest bottom edge among the built cards, in the host's coordinates. It need
        // not belong to the last index, since the columns can end at different heights. With a bar
        // 96 high in the 640 of the host, it may reach y = 544 at most.
        int lowest = 0;
        for (int index : built)
            if (QWidget* card = grid->itemWidget(index))
                lowest = std::max(lowest, card->mapTo(&host, QPoint(0, card->height())).y());
        EXPECT_LE(lowest, bar->geometry().top());
    }
}

} // namespace
