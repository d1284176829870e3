// The notebook content view over the stand-in server: when notes are fetched, the load states,
// the cards' identity across note-store notifications, the link handler, the layout values and
// the host that feeds the view from the source store; snapshots of every state.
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
#include "notebooks/content/t_note_card.h"
#include "notebooks/content/transcribing_placeholder.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/brief/source_details_brief.h"
#include "sources/brief/source_seek_targets.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/theme_fixture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QSignalSpy>
#include <QTest>

using namespace nbactionstest;
using DpContentLayout::Body;

namespace {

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

SourceModel contentAudio(qint64 id, qint64 nid, std::optional<qint64> audioStatus, bool transcribed = false)
{
    SourceModel source;
    source.id = id;
    source.nid = nid;
    source.type = QStringLiteral("audio2");
    source.payload = SourceModel::Payload {};
    source.payload->audio_status = audioStatus;
    source.payload->duration = 1800;
    // Recorded without live transcription: the server transcribes it.
    source.payload->is_live = false;
    if (transcribed)
        source.payload->url = QStringLiteral("https://files.example/transcript.json");
    return source;
}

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

QString contentText(const QWidget* view)
{
    QStringList texts;
    for (const WText* text : view->findChildren<WText*>())
        if (text->isVisibleTo(view))
            texts.append(text->text());
    return texts.join(QLatin1Char('|'));
}

class DpContentTest : public NotebookActionsFixture {
protected:
    void SetUp() override
    {
        NotebookActionsFixture::SetUp();
        Services::set<ExportServices>(std::make_shared<MdExportServices>());
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
        WEventEmitterExtension::onInitializedNotes(QStringLiteral("dpContentTest"),
            [this](const QList<NoteModel>& notes) { initialized.append(int(notes.size())); });
    }
    void TearDown() override
    {
        WEventEmitterExtension::offInitializedNotes(QStringLiteral("dpContentTest"));
        views.clear();
        kittest::drainEvents();
        NotebookActionsFixture::TearDown();
    }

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
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->stat() != WStat::loading && view->stat() != WStat::unset; }));
        kittest::drainEvents();
    }
    int fetches() { return server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("GET")); }

    std::shared_ptr<WFakeUrlLauncher> launcher;
    std::vector<std::unique_ptr<DpContentSourceNotes>> views;
    QList<int> initialized;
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
        if (item.loadedBefore)
            loaded.insert(item.id.value_or(-1));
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
    EXPECT_EQ(initialized, QList<int> { 0 });
    views.clear();

    // The server had nothing, so the local store stays empty: a reopen still does not ask.
    await(notes->stop(false));
    auto* again = open({ .notebook = nb });
    loaded(again);
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(initialized, (QList<int> { 0, 0 }));
    views.clear();

    // After a synchronisation empties the set, the next opening asks once more.
    await(notes->stop(false));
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
    server.addRecord(QStringLiteral("zub_notes"), contentNote(61, 6, QStringLiteral("Old"), QStringLiteral("Text")).toJson());
    auto* view = open({ .notebook = nb, .isCreate = true });
    loaded(view);
    EXPECT_EQ(view->stat(), WStat::success);
    EXPECT_EQ(fetches(), 0);
    EXPECT_TRUE(view->cardOrder().isEmpty());

    view->refresh();
    loaded(view);
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(view->cardOrder(), QStringList { "61" });
}

TEST_F(DpContentTest, AFailedLoadShowsTheErrorAndItsRefreshReloadsWithReset)
{
    const NotebookModel nb = serverNotebook(7);
    server.addRecord(QStringLiteral("zub_notes"), contentNote(71, 7, QStringLiteral("Kept"), QStringLiteral("Text")).toJson());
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
    EXPECT_EQ(view->sourcePane()->maximumHeight(), int(std::lround(WScreenUtil::instance().sh(0.6))));
    EXPECT_TRUE(initialized.isEmpty());

    auto* button = failure->findChild<WContainer*>(QStringLiteral("loadFailureRefresh"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    loaded(view);
    EXPECT_EQ(view->stat(), WStat::success);
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(view->cardOrder(), QStringList { "71" });
    EXPECT_EQ(initialized, QList<int> { 1 });
    EXPECT_EQ(view->sourcePane()->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(DpContentTest, ListedNotesKeepTheSmallIndicatorUntilTheLoadEnds)
{
    const NotebookModel five = serverNotebook(5);
    const NotebookModel six = serverNotebook(6);
    await(NoteProvider::makeStore(5)->setList({ contentNote(51, 5, QStringLiteral("A"), QStringLiteral("a")) }));
    await(notes->start(five, false, false));
    ASSERT_FALSE(notes->list().isEmpty());

    server.script("GET", "/rest/zub_notes", Scripted::delay(50).times(1));
    auto* view = open({ .notebook = six });
    QSignalSpy states(view->findChild<DpContentSourceMixin*>(), &DpContentSourceMixin::statChanged);
    EXPECT_EQ(view->layoutValues().body, Body::smallIndicator);
    EXPECT_EQ(view->stat(), WStat::unset);
    loaded(view);
    EXPECT_EQ(view->stat(), WStat::success);
    // Straight from unset to success: the loading layout never showed.
    EXPECT_EQ(states.count(), 1);

    // An empty list shows the loading layout: title, pane and the indicator.
    await(notes->stop(false));
    NotebookUtils::clearInitNoteCache();
    server.script("GET", "/rest/zub_notes", Scripted::delay(50).times(1));
    auto* second = open({ .notebook = six, .sources = { contentText(2, 6) } });
    EXPECT_EQ(second->layoutValues(),
        (DpContentLayout::Values { .body = Body::loadingIndicator, .title = true, .pane = true }));
    EXPECT_TRUE(second->titleView()->isVisibleTo(second));
    loaded(second);
}

TEST_F(DpContentTest, LayoutByState)
{
    using V = DpContentLayout::Values;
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
    EXPECT_DOUBLE_EQ(grid->mainAxisSpacing(), screen.h(16));
    EXPECT_DOUBLE_EQ(grid->crossAxisSpacing(), screen.w(32));
    EXPECT_EQ(grid->padding(), QMarginsF(screen.w(16), 0, screen.w(16), screen.h(132)));
    EXPECT_EQ(grid->crossAxisCount(), DpContentLayout::crossAxisCount(false, wide));
    EXPECT_EQ(grid->crossAxisCount(), 2);
    EXPECT_TRUE(wide->titleView()->isVisibleTo(wide));
    EXPECT_EQ(Keys::detailsNotebookTitleKey().currentWidget(), wide->titleView());
    // Newest first.
    EXPECT_EQ(wide->cardOrder(), (QStringList { "82", "81" }));

    // Embedded in a narrow split view: one column and no title of its own.
    auto* narrow = open({ .notebook = nb, .sources = { contentText(1, 8) }, .macEmbedded = true }, QSize(1000, 700));
    loaded(narrow);
    EXPECT_EQ(narrow->grid()->crossAxisCount(), 1);
    EXPECT_FALSE(narrow->titleView()->isVisibleTo(narrow));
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
    EXPECT_EQ(view->cardsBuilt(), 3);
    TNoteCard* one = view->cardOf(QStringLiteral("91"));
    TNoteCard* two = view->cardOf(QStringLiteral("92"));
    const int twoFrames = two->frameBuilds();

    NoteModel changed = one->note();
    changed.title = QStringLiteral("One, renamed");
    notes->updateLocal(changed);
    kittest::drainEvents();
    EXPECT_EQ(view->cardsBuilt(), 3);
    EXPECT_EQ(view->cardOf(QStringLiteral("91")), one);
    EXPECT_EQ(one->note().title, QStringLiteral("One, renamed"));
    EXPECT_EQ(two->frameBuilds(), twoFrames);

    // A new note gets one new card; a deleted one loses its card.
    await(notes->addToLocal(contentNote(94, 9, QStringLiteral("Four"), QStringLiteral("4"), 4)));
    kittest::drainEvents();
    EXPECT_EQ(view->cardsBuilt(), 4);
    EXPECT_EQ(view->cardOrder(), (QStringList { "94", "93", "92", "91" }));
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

TEST_F(DpContentTest, TheLinkHandlerIsChosenAfterTheFirstFrameAndSeeksTheAudioPane)
{
    const NotebookModel nb = serverNotebook(10);
    auto* view = open({ .notebook = nb, .sources = { contentAudio(1, 10, std::nullopt, true) } });
    loaded(view);
    EXPECT_EQ(view->sourcePane()->params().seekKey, view->seekKey());
    view->update();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->handlerChosen(); }));
    ASSERT_TRUE(bool(view->handler()));

    QObject player;
    QList<qint64> sought;
    SourceSeekTargets::attach(view->seekKey(), &player, [&](qint64 seconds) { sought.append(seconds); });
    view->handler()(QStringLiteral("01:05"));
    view->handler()(QStringLiteral("https://example.com/tides"));
    kittest::drainEvents();
    EXPECT_EQ(sought, QList<qint64> { 65 });
    ASSERT_EQ(launcher->launches.size(), 1u);
    EXPECT_EQ(launcher->launches.front().first, QUrl(QStringLiteral("https://example.com/tides")));

    // A text source's notes have no link handler.
    auto* text = open({ .notebook = nb, .sources = { contentText(2, 10) } });
    text->update();
    ASSERT_TRUE(testsupport::waitUntil([&] { return text->handlerChosen(); }));
    EXPECT_FALSE(bool(text->handler()));
}

TEST_F(DpContentTest, TheHostFeedsTheOpenNotebooksSourcesAndANewKeyMakesANewView)
{
    const NotebookModel nb = serverNotebook(11);
    sources->setCurrentNotebook(nb);
    addSource(R"({"id":111,"nid":11,"type":"text2","content":"Typed"})");
    DpContent host({ .contentKey = QStringLiteral("a"), .notebook = nb });
    host.resize(900, 600);
    ASSERT_EQ(host.content()->params().sources.size(), 1);
    DpContentSourceNotes* first = host.content();

    addSource(R"({"id":112,"nid":11,"type":"text2","content":"More"})");
    kittest::drainEvents();
    EXPECT_EQ(host.content(), first);
    EXPECT_EQ(host.content()->params().sources.size(), 2);

    host.setParams({ .contentKey = QStringLiteral("a"), .notebook = nb, .macEmbedded = true });
    EXPECT_EQ(host.content(), first);
    EXPECT_TRUE(first->params().macEmbedded);
    // The page's bottom bar floats over the content's foot.
    auto* bar = new DetailsPageBottom({});
    host.setParams({ .contentKey = QStringLiteral("b"), .notebook = nb, .bottom = bar });
    EXPECT_NE(host.content(), first);
    kittest::drainEvents();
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
    sources->setCurrentNotebook(nb, false);
    ASSERT_TRUE(host.content()->params().sources.isEmpty());

    host.setParams({ .contentKey = QStringLiteral("a"), .notebook = nb });
    ASSERT_EQ(host.content()->params().sources.size(), 1);
    EXPECT_EQ(host.content()->params().sources.first().content, QStringLiteral("Pasted"));
}

// --- Snapshots.

class DpContentSnapshotTest : public DpContentTest {
protected:
    void shoot(const QString& name, const std::function<DpContentSourceNotes*(QWidget* page)>& build, QSize size,
        bool settle = true)
    {
        for (const bool isDark : { false, true }) {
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
            WUiClock::instance().advance(600);
            kittest::drainEvents();
            const QImage shot
                = testsupport::writeSnapshot(&page, QStringLiteral("notebook_content_%1_%2").arg(name, isDark ? "dark" : "light"), size);
            EXPECT_FALSE(shot.isNull()) << name.toStdString();
        }
    }
};

TEST_F(DpContentSnapshotTest, LoadingAndError)
{
    const NotebookModel nb = serverNotebook(20, QStringLiteral("Weekly product sync"));
    // Still loading when drawn.
    server.script("GET", "/rest/zub_notes", Scripted::delay(1500).times(2));
    shoot(QStringLiteral("loading"),
        [&](QWidget* page) {
            NotebookUtils::clearInitNoteCache();
            return new DpContentSourceNotes({ .notebook = nb, .sources = { contentText(1, 20) } }, page);
        },
        QSize(900, 520), false);
    server.clearScripts();
    server.script("GET", "/rest/zub_notes", Scripted::http(500));
    shoot(QStringLiteral("error"),
        [&](QWidget* page) {
            await(notes->stop(false));
            NotebookUtils::clearInitNoteCache();
            return new DpContentSourceNotes({ .notebook = nb, .sources = { contentText(1, 20) } }, page);
        },
        QSize(900, 520));
}

TEST_F(DpContentSnapshotTest, WaitingForAudioAtEachStage)
{
    const NotebookModel nb = serverNotebook(21, QStringLiteral("Lecture on tides"));
    for (const std::optional<qint64> stage : { std::optional<qint64>(1), std::optional<qint64>(2),
             std::optional<qint64>(3), std::optional<qint64>(4), std::optional<qint64>() }) {
        const QString name = QStringLiteral("audio_stage_%1").arg(stage ? QString::number(*stage) : QStringLiteral("none"));
        shoot(name,
            [&](QWidget* page) {
                return new DpContentSourceNotes({ .notebook = nb, .sources = { contentAudio(1, 21, stage) } }, page);
            },
            QSize(900, 620));
    }
}

TEST_F(DpContentSnapshotTest, NotesWideAndEmbeddedNarrow)
{
    const NotebookModel nb = serverNotebook(22, QStringLiteral("Quarterly planning"));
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
        QSize(1100, 760));
    shoot(QStringLiteral("notes_embedded_narrow"),
        [&](QWidget* page) {
            return new DpContentSourceNotes({ .notebook = nb, .sources = sources, .macEmbedded = true }, page);
        },
        QSize(900, 760));
}

TEST_F(DpContentSnapshotTest, HostWithTheBottomBar)
{
    const NotebookModel nb = serverNotebook(23, QStringLiteral("Design review"));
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
        EXPECT_FALSE(shot.isNull());
    }
}

} // namespace
