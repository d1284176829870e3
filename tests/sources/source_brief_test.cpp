// The source pane: its height limits and when it measures them, which card and rows it shows,
// the actions it dispatches and opening the details.
#include "data/keys.h"
#include "source_brief_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_event_emitter.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/actions/source_events.h"
#include "sources/details/source_details_page.h"
#include "support/manual_clock.h"
#include "support/offscreen.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace sourcestest;
using SourceBriefRules::Measured;

namespace {

class SourceBriefTest : public SourceBriefFixture {
protected:
    void withSuggestions() { NotebookModelExtension::setSuggestions(notebook, { "Summarise it", "List the risks" }); }
    // Draws a frame of the window so post-frame work runs.
    void frame(SourceDetailsBrief* view, int expected)
    {
        root->update();
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->measureCount() >= expected; }));
    }
};

} // namespace

TEST_F(SourceBriefTest, LimitsBeforeAndAfterMeasuring)
{
    // Before measuring: 512 - 28 - 42 - title, 80 more without a snippet (absent or empty).
    const double title = 28.4_h;
    const double base = 512_h - 2 * 14_h - 42_h - title;
    EXPECT_DOUBLE_EQ(SourceBriefRules::fallbackContentMaxHeight(title, QStringLiteral("Gist")), base);
    EXPECT_DOUBLE_EQ(SourceBriefRules::fallbackContentMaxHeight(title, QStringLiteral(" ")), base);
    EXPECT_DOUBLE_EQ(SourceBriefRules::fallbackContentMaxHeight(title, QString()), base + 80_h);
    EXPECT_DOUBLE_EQ(SourceBriefRules::fallbackContentMaxHeight(title, std::nullopt), base + 80_h);

    // Measured: window height, card top and height, with and without suggestions.
    const double fixed = 96_h + 16_h + 2 * 14_h + 28_h;
    const QList<std::tuple<double, double, double, bool, Measured>> cases {
        { 800, 100, 300, false, { 800 - 100 - fixed, std::nullopt } },
        { 800, 100, 300, true, { 800 - 100 - fixed - 80_h, 800 - 100 - 96_h - 300 - 96_h - 2_h } },
        { 1000, 240, 120, true, { 1000 - 240 - fixed - 80_h, 1000 - 240 - 96_h - 120 - 96_h - 2_h } },
        { 900, 40, 700, true, { 900 - 40 - fixed - 80_h, 0 } }, // a tall card leaves no gap
        { 200, 150, 300, true, { 0, 0 } }, // negatives are stored as 0
        { 200, 150, 300, false, { 0, std::nullopt } },
    };
    for (const auto& [window, top, height, suggestions, expected] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(window).arg(top).arg(height).arg(suggestions).toStdString());
        const Measured got = SourceBriefRules::measure(window, top, height, suggestions);
        EXPECT_NEAR(got.contentMaxHeight, expected.contentMaxHeight, 1e-6);
        ASSERT_EQ(got.suggestionTopGap.has_value(), expected.suggestionTopGap.has_value());
        if (expected.suggestionTopGap) {
            EXPECT_NEAR(*got.suggestionTopGap, *expected.suggestionTopGap, 1e-6);
        }
    }
}

TEST_F(SourceBriefTest, MeasuresTheLaidOutCardAndKeepsTheFallbackWithoutOne)
{
    withSuggestions();
    // Not shown: no box to measure, the fallback stays.
    SourceDetailsBrief hidden(params(text()));
    hidden.remeasure();
    EXPECT_EQ(hidden.measuredContentMaxHeight(), std::nullopt);
    EXPECT_EQ(hidden.suggestionTopGap(), std::nullopt);
    EXPECT_DOUBLE_EQ(
        hidden.sourceContentMaxHeight(), SourceBriefRules::fallbackContentMaxHeight(28.4_h, notebook.snippet));
    EXPECT_DOUBLE_EQ(hidden.titleHeight(), 28.4_h); // no notebook title mounted

    SourceDetailsBrief* view = pane(params(text()), 60);
    view->remeasure();
    QWidget* card = view->card();
    const int top = card->mapTo(card->window(), QPoint()).y();
    const Measured expected = SourceBriefRules::measure(card->window()->height(), top, card->height(), true);
    EXPECT_EQ(view->measuredContentMaxHeight(), expected.contentMaxHeight);
    EXPECT_EQ(view->suggestionTopGap(), expected.suggestionTopGap);
    EXPECT_GT(*view->suggestionTopGap(), 0);
    settle();
    EXPECT_EQ(view->contentArea()->maxHeight(), expected.contentMaxHeight);
    EXPECT_LE(view->contentArea()->height(), qCeil(expected.contentMaxHeight));

    // A mounted title not laid out yet changes nothing: hidden with a size, or shown without one.
    {
        QWidget hiddenTitle(page);
        hiddenTitle.resize(200, 90);
        Keys::detailsNotebookTitleKey().mount(&hiddenTitle);
        view->remeasure();
        Keys::detailsNotebookTitleKey().unmount(&hiddenTitle);
        EXPECT_DOUBLE_EQ(view->titleHeight(), 28.4_h);
        QWidget unsized(page);
        unsized.show();
        Keys::detailsNotebookTitleKey().mount(&unsized);
        view->remeasure();
        Keys::detailsNotebookTitleKey().unmount(&unsized);
        EXPECT_DOUBLE_EQ(view->titleHeight(), 28.4_h);
    }

    // A laid-out notebook title sets the title height to its own less 8 h.
    QWidget title(page);
    title.resize(200, 60);
    title.show();
    Keys::detailsNotebookTitleKey().mount(&title);
    view->remeasure();
    Keys::detailsNotebookTitleKey().unmount(&title);
    EXPECT_DOUBLE_EQ(view->titleHeight(), 60 - 8_h);
}

// On the notebook page the brief scrolls in a view that ends above the window's bottom (the
// content area's margin); the bottom bar covers that view's foot. The suggestions measure against
// the view, so they end above the bar instead of under it.
TEST_F(SourceBriefTest, SuggestionsEndAboveTheBarOfTheViewTheyScrollIn)
{
    withSuggestions();
    auto* scroll = new QScrollArea(page);
    const int margin = 60;
    scroll->setGeometry(0, 0, 640, page->height() - margin);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 40, 0, 0);
    auto* view = new SourceDetailsBrief(params(text()));
    layout->addWidget(view);
    layout->addStretch(1);
    scroll->setWidget(column);
    scroll->show();
    settle();
    view->remeasure();
    settle();
    QWidget* top = view->window();
    const int viewportBottom = scroll->viewport()->mapTo(top, QPoint(0, scroll->viewport()->height())).y();
    ASSERT_LT(viewportBottom, top->height());
    QWidget* card = view->card();
    const Measured expected
        = SourceBriefRules::measure(viewportBottom, card->mapTo(top, QPoint()).y(), card->height(), true);
    EXPECT_EQ(view->suggestionTopGap(), expected.suggestionTopGap);
    auto* row = view->findChild<QWidget*>(QStringLiteral("briefSuggestions"));
    ASSERT_NE(row, nullptr);
    const int rowBottom = row->mapTo(top, QPoint(0, row->height())).y();
    EXPECT_LE(rowBottom, viewportBottom - qRound(96_h)) << "the bar covers the view's last 96 units";
    delete scroll;
}

TEST_F(SourceBriefTest, LongContentIsCutAtTheLimitAndFades)
{
    SourceModel longText = text();
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("Line %1 of the long meeting notes.").arg(i);
    longText.content = lines.join(QStringLiteral("\n\n"));
    notebook.snippet.reset();
    SourceDetailsBrief* view = pane(params(longText), 300);
    view->remeasure();
    settle();
    SourceBriefClip* area = view->contentArea();
    EXPECT_TRUE(area->isCut());
    EXPECT_EQ(area->height(), int(area->maxHeight()));
    EXPECT_LT(view->card()->mapTo(root.get(), QPoint(0, view->card()->height())).y(), root->height());
}

TEST_F(SourceBriefTest, ALongTranscriptIsShapedOnlyAsFarAsThePaneShowsIt)
{
    // 400 segments: more lines than the tallest screen holds.
    QList<AudioTranscript> many;
    for (int i = 0; i < 400; ++i) {
        AudioTranscript segment;
        segment.start = i * 4;
        segment.content = QStringLiteral("Segment %1 of the long recording, about the plan and the budget.").arg(i);
        many << segment;
    }
    notebook.snippet.reset();
    const auto transcriptText = [](QWidget* content, const QString& script) {
        for (WText* text : content->findChildren<WText*>())
            if (text->text().startsWith(script.left(20)))
                return text;
        return static_cast<WText*>(nullptr);
    };
    for (const bool notesEmpty : { true, false }) {
        SCOPED_TRACE(notesEmpty ? "no notes: the transcript under the player" : "notes: a four-line preview");
        SourceModel source = audio();
        SourceTraits::setLazyAudioTranscripts(source, many);
        const QString script = SourceTraits::lazyScript(source);
        SourceDetailsBrief* view = pane(params(source, std::nullopt, notesEmpty), 300);
        view->remeasure();
        settle();
        WText* shown = transcriptText(view->content(), script);
        ASSERT_NE(shown, nullptr);
        // A head of whole lines, a small part of the transcript.
        EXPECT_LT(shown->text().count(QLatin1Char('\n')), 200);
        ASSERT_LT(shown->text().size(), script.size());
        EXPECT_TRUE(script.startsWith(shown->text()));
        EXPECT_EQ(script.at(shown->text().size()), QLatin1Char('\n'));
        if (notesEmpty) {
            EXPECT_TRUE(view->contentArea()->isCut());
            EXPECT_GE(shown->heightForWidth(shown->width()), int(view->contentArea()->maxHeight()));
        } else {
            // Cut after four lines with an ellipsis, as the whole transcript would be.
            WText whole(
                script, { .style = shown->options().style, .maxLines = 4, .overflow = WTextOverflow::ellipsis });
            whole.resize(shown->size());
            EXPECT_EQ(shown->drawnLines(), whole.drawnLines());
            EXPECT_EQ(shown->drawnLines().size(), 4);
        }
        delete holder;
    }
}

TEST_F(SourceBriefTest, TheContentAreaFollowsContentThatGrowsAfterItWasLaidOut)
{
    // A recording's pane first lays out before its player and transcript are ready.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* content = new QLabel(QStringLiteral("One line"));
    content->setWordWrap(true);
    auto* area = new SourceBriefClip(content, 400, {});
    column->addWidget(area);
    column->addStretch();
    testsupport::showOffscreen(&host, QSize(300, 500));
    settle();
    const int before = area->height();

    content->setText(QStringLiteral("First line\nSecond line\nThird line\nFourth line"));
    settle();
    EXPECT_GT(area->height(), before);
    EXPECT_EQ(area->height(), content->heightForWidth(area->width()));
    EXPECT_EQ(content->geometry(), QRect(0, 0, area->width(), area->height()));
}

TEST_F(SourceBriefTest, ReMeasuresOnFramesTimersAndEventsWhileItLives)
{
    testsupport::ManualClock clock;
    withSuggestions();
    SourceDetailsBrief* view = pane(params(text()));
    // After the first frame.
    frame(view, 1);
    int count = view->measureCount();
    // 100 and 200 ms after start with suggestions and no notes.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(view->measureCount(), count);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(view->measureCount(), ++count);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(view->measureCount(), ++count);
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(view->measureCount(), count);

    // 500 ms after a transcript reached the page.
    SourceEvents::instance().announceTranscriptFetched(text());
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(view->measureCount(), count);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(view->measureCount(), ++count);

    // A new notebook title: after the next frame.
    WEventEmitterExtension::emitUpdateNotebookTitle(notebook);
    EXPECT_EQ(view->measureCount(), count);
    frame(view, ++count);

    // A window resize: after the next frame.
    root->resize(root->width(), root->height() - 100);
    frame(view, ++count);

    // Gone within the 500 ms: nothing runs, nothing stays connected.
    const QString id = view->cardId();
    EXPECT_EQ(id.size(), 6);
    SourceEvents::instance().announceTranscriptFetched(text());
    delete holder;
    clock.advance(std::chrono::milliseconds(600));
    WEventEmitterExtension::emitUpdateNotebookTitle(notebook);
    root->resize(root->width(), root->height() + 100);
    root->update();
    settle();
}

TEST_F(SourceBriefTest, NoEarlyTimersWithNotesOrWithoutSuggestions)
{
    testsupport::ManualClock clock;
    withSuggestions();
    SourceDetailsBrief* withNotes = pane(params(text(), std::nullopt, false));
    frame(withNotes, 1);
    const int before = withNotes->measureCount();
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(withNotes->measureCount(), before);
    delete holder;

    NotebookModelExtension::setSuggestions(notebook, {});
    SourceDetailsBrief* bare = pane(params(text()));
    frame(bare, 1);
    const int bareBefore = bare->measureCount();
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(bare->measureCount(), bareBefore);
}

TEST_F(SourceBriefTest, CardsRowsAndLabels)
{
    withSuggestions();
    // One source: the single card in its context menu, with suggestions while there are no notes.
    SourceDetailsBrief* one = pane(params(text()));
    EXPECT_NE(one->contextMenu(), nullptr);
    ASSERT_NE(one->suggestionRow(), nullptr);
    ASSERT_EQ(one->suggestionRow()->tiles().size(), 2);
    tap(one->suggestionRow()->tiles().at(1));
    EXPECT_EQ(tapped, QStringList { "List the risks" });
    delete holder;

    // Two sources: the multiple-source card, no suggestions even without notes.
    SourceDetailsBrief* two = pane(params(text(), QList<SourceModel> { text(), audio() }));
    EXPECT_EQ(two->contextMenu(), nullptr);
    EXPECT_EQ(two->suggestionRow(), nullptr);
    EXPECT_EQ(two->content()->objectName(), QStringLiteral("briefSourceList"));
    EXPECT_EQ(two->viewAllButton()->label(), QStringLiteral("View all sources"));
    delete holder;

    // Suggestions need no notes and a non-empty list.
    EXPECT_EQ(pane(params(text(), std::nullopt, false))->suggestionRow(), nullptr);
    delete holder;
    NotebookModelExtension::setSuggestions(notebook, {});
    EXPECT_EQ(pane(params(text()))->suggestionRow(), nullptr);
    delete holder;

    // No actions row while an audio source transcribes or after its transcription failed.
    SourceModel failed = audio();
    failed.payload->transcribe = Transcribe {};
    failed.payload->transcribe->stat = QStringLiteral("error");
    SourceModel running = audio();
    running.payload->transcribe = Transcribe {};
    running.payload->transcribe->stat = QStringLiteral("loading");
    SourceModel done = audio();
    done.payload->transcribe = Transcribe {};
    done.payload->transcribe->stat = QStringLiteral("success");
    EXPECT_TRUE(SourceBriefRules::hideActions(failed));
    EXPECT_TRUE(SourceBriefRules::hideActions(running));
    EXPECT_FALSE(SourceBriefRules::hideActions(done));
    EXPECT_EQ(pane(params(failed))->actionsRow(), nullptr);
    delete holder;
    EXPECT_NE(pane(params(done))->actionsRow(), nullptr);
    delete holder;

    // The add button: only an image source that is the only source.
    SourceModel pictures = image(760, 2);
    EXPECT_NE(pane(params(pictures))->addButton(), nullptr);
    delete holder;
    EXPECT_EQ(pane(params(pictures, QList<SourceModel> { pictures, text() }))->addButton(), nullptr);
    delete holder;
    EXPECT_EQ(pane(params(text()))->addButton(), nullptr);
    delete holder;

    // The open button's label, first matching row.
    SourceModel localPdf = pdf();
    localPdf.type = QStringLiteral("pdf");
    SourceModel plainPdf = pdf();
    plainPdf.payload->remote_url.reset();
    const QList<std::tuple<SourceModel, qsizetype, QString>> labels {
        { pdf(), 2, "page.details.view_all_sources" },
        { pdf(), 1, "page.details.view_details" },
        { audio(), 1, "page.details.view_transcript" },
        { video(), 1, "page.details.view_transcript" },
        { plainPdf, 1, "common.view_all" },
        { text(), 1, "common.view_all" },
        { web(), 1, "common.view_all" },
        { image(761, 1), 1, "common.view_all" },
    };
    for (const auto& [source, count, key] : labels)
        EXPECT_EQ(SourceBriefRules::viewButtonKey(source, count), key) << source.type->toStdString() << count;
}

TEST_F(SourceBriefTest, ActionsReachTheirOperations)
{
    SourceDetailsBrief* textPane = pane(params(text()));
    const QList<std::tuple<QString, QStringList>> cases {
        { "edit", { "edit 701" } },
        { "copy", { "copy 701 ts=1 wm=0" } },
        { "share", { "share 701 nb=3 ts=1 wm=0" } },
        { "export", { "share 701 nb=3 ts=1 wm=1" } }, // the share's own defaults
        { "export_audio", { "audio 701" } },
        { "rename", {} },
        { "", {} },
    };
    for (const auto& [id, expected] : cases) {
        actions->calls.clear();
        textPane->handleAction(id);
        EXPECT_EQ(actions->calls, expected) << id.toStdString();
    }
    actions->calls.clear();
    textPane->handleAction(QStringLiteral("copy"), false, true);
    EXPECT_EQ(actions->calls, QStringList { "copy 701 ts=0 wm=1" });

    // The context menu hands the id alone: timestamps on, no watermark.
    actions->calls.clear();
    QMenu* menu = textPane->contextMenu()->contextMenu()->buildMenu();
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Copy text"))
            action->trigger();
    delete menu;
    EXPECT_EQ(actions->calls, QStringList { "copy 701 ts=1 wm=0" });
    delete holder;

    // Exporting an audio source shares its audio.
    actions->calls.clear();
    pane(params(audio()))->handleAction(QStringLiteral("export"));
    EXPECT_EQ(actions->calls, QStringList { "audio 704" });
    delete holder;

    // "add" waits for the next frame, then offers the picker.
    SourceDetailsBrief* imagePane = pane(params(image(762, 2)));
    const int routes = routeCount();
    imagePane->handleAction(QStringLiteral("add"));
    EXPECT_EQ(routeCount(), routes);
    root->update();
    ASSERT_TRUE(testsupport::waitUntil([&] { return routeCount() == routes + 1; }));
}

TEST_F(SourceBriefTest, OpensTheDetailsUnlessTheSourceIsBeingRecorded)
{
    auto& pages = MacDesktopSubPageController::instance();
    pages.resetForTesting();
    SourceModel recorded = audio();
    store(recorded);
    SourceDetailsBriefParams made = params(recorded);
    made.embedded = true;
    SourceDetailsBrief* view = pane(made);

    provider->setSelectedAudioSource(recorded);
    tap(view->viewAllButton());
    settle();
    EXPECT_FALSE(pages.hasSubPage());

    provider->setSelectedAudioSource(std::nullopt);
    tap(view->contentArea());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pages.hasSubPage(); }));
    auto* details = qobject_cast<SourceDetailsPage*>(pages.current()->view.data());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->currentSource().id, recorded.id);
    pages.resetForTesting();

    // Not embedded: pushed on the navigator as a modal page.
    const int routes = routeCount();
    spawn(SourceUtils::handleTapSource(page, text(), notebook, false), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return routeCount() == routes + 1; }));
    EXPECT_NE(top<SourceDetailsPage>(), nullptr);
}

TEST_F(SourceBriefTest, DetailsPageActionsDispatch)
{
    // The whole options record reaches copy and share: a watermark turned off stays off.
    const QList<std::tuple<QString, bool, bool, QStringList>> cases {
        { "copy", false, true, { "copy 704 ts=0 wm=1" } },
        { "copy", true, false, { "copy 704 ts=1 wm=0" } },
        { "edit", true, true, { "edit 704" } },
        { "export", true, true, { "audio 704" } },
        { "export_audio", true, true, { "audio 704" } },
        { "share", false, true, { "share 704 nb=3 ts=0 wm=1" } },
        { "share", true, false, { "share 704 nb=3 ts=1 wm=0" } },
        { "other", true, true, {} },
    };
    for (const auto& [id, withTimestamp, withWatermark, expected] : cases) {
        actions->calls.clear();
        SourceUtils::handleSourceDetailsAction(page, audio(), notebook, { id, withTimestamp, withWatermark, true });
        EXPECT_EQ(actions->calls, expected) << id.toStdString();
    }
}
