// The full audio view on the fake player: seeking from a row, renaming one segment's speaker, the
// speaker switch, the empty state with its refresh pass, and its looks.
#include "sources/views/audio_content.h"

#include "data/extensions/source_model_extension.h"
#include "kit/ui/w_loading_overlay.h"
#include "recording/session/record_provider.h"
#include "recording/views/realtime_transcript.h"
#include "sources/model/note_source_model_extension.h"
#include "ui_kit/media/player.h"
#include "sources/views/player_wrapper.h"
#include "sources/views/speaker_sheet.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/scroll/w_scroll_bar2.h"

#include "support/fake_audio_player.h"
#include "source_views_fixture.h"
#include "wizard_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;
using namespace sourcestest;

namespace {

// The one id every recording here carries. The store is asked for it as text, so recording() and
// the getItemByKey() calls have to use the same constant.
constexpr qint64 kAudioSid = 650;

// Builds one transcript segment from a start in whole seconds. The millisecond start is derived
// from it, so both agree: 75 gives start_ms 75000, the position a tap on that row seeks to.
AudioTranscript audioSegment(qint64 start, std::optional<QString> speaker, const char* text)
{
    AudioTranscript segment;
    segment.start = start;
    segment.start_ms = start * 1000;
    segment.speaker = std::move(speaker);
    segment.content = QString::fromUtf8(text);
    return segment;
}

} // namespace

// Adds fake audio players and a notebook to the wizard's window. Tests build a source with
// recording(), put a view of it in the window with show(), and delete that view themselves.
class AudioContentTest : public WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        // In place before any view is made, so that the player a view asks for is a fake one.
        // After show(), players->latest is that view's player.
        players = std::make_unique<FakeAudioPlayers>();
        // The same id as nid in recording(), so the source belongs to this notebook.
        notebook.id = 3;
        notebook.snippet = QStringLiteral("Weekly planning with the design team.");
        notebook.tag_list = QStringList { QStringLiteral("#design"), QStringLiteral("#planning") };
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp(), while the base fixture still stands.
        players.reset();
        WizardFixture::TearDown();
    }

    // Passing an empty list gives the empty transcript state; passing false for speakers takes
    // away the speakers section and its switch. The hide_speaker flag stays unset.
    static SourceModel recording(const QList<AudioTranscript>& segments, bool speakers = true)
    {
        SourceModel source;
        source.id = kAudioSid;
        source.nid = 3;
        source.uid = 21;
        source.type = QStringLiteral("audio2");
        // The payload has to hold a value before the lines below write through it.
        source.payload = SourceModel::Payload {};
        source.payload->show_speaker_label = speakers;
        // In seconds: 3600 is the 1:00:00 at the right of the bar's time text.
        source.payload->duration = 3600;
        source.payload->public_url = QStringLiteral("https://cdn.example/rec.m4a");
        setLazyAudioTranscripts(source, segments);
        return source;
    }
    // Three segments but two names, with Ana in the first and the third. That makes visible both
    // that the header lists a name once and that a rename leaves her other segment alone.
    static QList<AudioTranscript> twoSpeakers()
    {
        return { audioSegment(0, QStringLiteral("Ana"), "Good morning, everyone."),
            audioSegment(75, QStringLiteral("Bo"), "Let us look at the release plan."),
            audioSegment(140, QStringLiteral("Ana"), "The beta goes out on Friday.") };
    }

    // The view in the window, as the details page shows it.
    AudioContent* show(const SourceModel& source, AudioContent::OnTapSpeakers onTap = {})
    {
        auto* view = new AudioContent(source, notebook, QMarginsF(20, 0, 20, 0), std::move(onTap), page);
        view->setGeometry(page->rect());
        view->show();
        // Lets the pending show and layout events run, so that callers read a view that is already
        // laid out.
        QApplication::processEvents();
        return view;
    }

    std::unique_ptr<FakeAudioPlayers> players;
    NotebookModel notebook;
};

TEST_F(AudioContentTest, TappingARowPlaysFromItsStart)
{
    AudioContent* view = show(recording(twoSpeakers()));
    FakeAudioPlayer* player = players->latest;
    ASSERT_NE(player, nullptr);
    // The bar may appear only after show() has returned, so it is waited for before anything is
    // read from it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->playerWrapper()->bar() != nullptr; }));
    EXPECT_EQ(view->playerWrapper()->bar()->timeText(), QStringLiteral("0:00 / 1:00:00"));
    view->handleTapTranscriptItem(twoSpeakers()[1]);
    // Only the last two calls are compared, so whatever the player was told while loading does not
    // matter. The order does: the seek comes first, then playing resumes.
    EXPECT_EQ(player->calls.mid(player->calls.size() - 2),
        (QStringList { QStringLiteral("seek 75000"), QStringLiteral("resume") }));
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(view->positionMs(), 75000);
    // The bar plays the public URL: there is no local file.
    EXPECT_EQ(view->playerWrapper()->bar()->source(), QStringLiteral("https://cdn.example/rec.m4a"));
    delete view;
}

TEST_F(AudioContentTest, HeaderSpeakersAndSwitch)
{
    QList<std::tuple<QString, int, QStringList>> taps;
    AudioContent* view = show(recording(twoSpeakers()),
        [&](const QString& name, int index, const QStringList& list) { taps.append({ name, index, list }); });
    ASSERT_NE(view->header(), nullptr);
    ASSERT_NE(view->speakersView(), nullptr);
    // The comma is part of the label's own text and is missing after the last name.
    EXPECT_EQ(view->speakersView()->shownNames(), (QStringList { QStringLiteral("Ana,"), QStringLiteral("Bo") }));
    QTest::mouseClick(view->speakersView()->nameLabels()[1], Qt::LeftButton);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(std::get<0>(taps[0]), QStringLiteral("Bo"));
    EXPECT_EQ(std::get<1>(taps[0]), 1);
    ASSERT_NE(view->speakerSwitch(), nullptr);
    // With hide_speaker unset the switch reads as on: its value means that speakers are shown, the
    // opposite of the flag.
    EXPECT_TRUE(view->speakerSwitch()->value());
    delete view;

    // Labels off: no speakers section and no switch.
    view = show(recording(twoSpeakers(), false));
    EXPECT_EQ(view->speakersView(), nullptr);
    EXPECT_EQ(view->speakerSwitch(), nullptr);
    delete view;
}

TEST_F(AudioContentTest, SwitchTogglesHideSpeakerThroughTheStore)
{
    const SourceModel source = recording(twoSpeakers());
    server.addRecord(QStringLiteral("zub_source"), toRequest(source));
    await(provider->addToLocal(source));
    AudioContent* view = show(source);
    view->handleToggleHideSpeaker();
    // The toggle is not awaited, so the store is polled for its result. An unset optional does not
    // equal true, so this holds only once the flag has been written.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return provider->getItemByKey(QString::number(kAudioSid))->payload->hide_speaker == true; }));
    // A second view built from the stored source, because the local copy still has the flag unset.
    AudioContent* again = show(*provider->getItemByKey(QString::number(kAudioSid)));
    EXPECT_FALSE(again->speakerSwitch()->value());
    again->handleToggleHideSpeaker();
    // Showing speakers again clears the flag instead of storing false, so the payload returns to
    // its first state.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !provider->getItemByKey(QString::number(kAudioSid))->payload->hide_speaker.has_value(); }));
    delete view;
    delete again;
}

TEST_F(AudioContentTest, SpeakerLabelRenamesThatOneSegment)
{
    const SourceModel source = recording(twoSpeakers());
    server.addRecord(QStringLiteral("zub_source"), toRequest(source));
    await(provider->addToLocal(source));
    AudioContent* view = show(source);

    // No current notebook: nothing opens.
    await(view->handleTapSpeaker(twoSpeakers()[2], 2));
    // One route is the page itself, so no sheet was pushed.
    EXPECT_EQ(routeCount(), 1);

    provider->setCurrentNotebook(notebook);
    // Watched, not awaited: the task ends only after the sheet closes, and the test has to submit
    // that sheet in the meantime. The 2 is the segment's position in the transcript.
    auto same = watch(view->handleTapSpeaker(twoSpeakers()[2], 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<SpeakerSheet>() != nullptr; }));
    SpeakerSheet* sheet = top<SpeakerSheet>();
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Ana"));
    // One tag for each different name, not for each segment: Ana and Bo.
    EXPECT_EQ(sheet->tags().size(), 2);
    sheet->submit(); // the same name: the sheet closes, nothing changes
    ASSERT_TRUE(settled(same));
    EXPECT_EQ(routeCount(), 1);
    // An unchanged name must cause no upload.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);

    auto renamed = watch(view->handleTapSpeaker(twoSpeakers()[2], 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<SpeakerSheet>() != nullptr; }));
    // The blanks around the name are trimmed before it is stored: the segment ends up with "Cleo".
    top<SpeakerSheet>()->field()->setText(QStringLiteral("  Cleo "));
    top<SpeakerSheet>()->submit();
    ASSERT_TRUE(settled(renamed));
    // Waits for the store to show the new name. The size is tested first so that reading the third
    // segment stays within the list.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<AudioTranscript> now = lazyAudioTranscripts(*provider->getItemByKey(QString::number(kAudioSid)));
        return now.size() == 3 && now[2].speaker == QStringLiteral("Cleo");
    }));
    const QList<AudioTranscript> now = lazyAudioTranscripts(*provider->getItemByKey(QString::number(kAudioSid)));
    // The first segment had the same old name and keeps it, so the rename goes by position and not
    // by name.
    EXPECT_EQ(now[0].speaker, QStringLiteral("Ana"));
    delete view;
}

TEST_F(AudioContentTest, EmptyTranscriptShowsOnlyTheBarAndTheEmptyState)
{
    SourceModel running = recording({});
    running.payload->transcribe = Transcribe {};
    running.payload->transcribe->stat = QStringLiteral("loading");
    // Snapshots draws the same loading state without a job name, since it starts no refresh.
    running.payload->transcribe->job_name = QStringLiteral("job-1");
    AudioContent* view = show(running);
    // Without segments there is no header, but the transcript widget still exists and carries the
    // refresh button instead of a list.
    EXPECT_EQ(view->header(), nullptr);
    EXPECT_FALSE(view->transcript()->showsList());
    ASSERT_NE(view->transcript()->refreshButton(), nullptr);

    // The transcribing state scrolls with the kit's thin bar, not the platform's.
    EXPECT_EQ(view->page()->verticalScrollBar()->sizeHint().width(), WScrollBar2::kThickness);

    // Refresh: one job pass under the overlay, which closes after it. The pass needs the source
    // in the store and the recorder mounted, or it fails at once.
    await(provider->addToLocal(running));
    RecordProvider recorder;
    WKeys::instance().mount(&recorder);
    // Declared after the recorder, so it runs before the recorder is destroyed, also when a failed
    // ASSERT leaves the test early. Otherwise the keys would keep a pointer to a dead object.
    const auto unmountRecorder = qScopeGuard([&recorder] { WKeys::instance().unmount(&recorder); });
    // Polls of the job go to "/rest/zub_transcribe/" followed by its id.
    const auto jobPolls = [this] {
        int polls = 0;
        for (const testserver::LoggedRequest& logged : server.requests())
            polls += logged.path.startsWith(QStringLiteral("/rest/zub_transcribe/")) ? 1 : 0;
        return polls;
    };
    auto pass = watch(view->handleRefreshTranscribe());
    // The pass has to be still running here, or the overlay could not be looked at midway.
    ASSERT_FALSE(pass->done);
    const std::optional<WOverlayRequest> during = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->kind, WOverlayRequest::Kind::loading);
    ASSERT_TRUE(settledTicking(pass));
    // A task that threw is finished too, so its failure is checked apart from its end.
    EXPECT_FALSE(pass->failure);
    EXPECT_EQ(jobPolls(), 1);
    EXPECT_FALSE(WLoadingOverlay::instance().isShowing());

    // A local-only source: no pass and no overlay.
    SourceModel local = recording({});
    local.is_local = true;
    AudioContent* localView = show(local);
    await(localView->handleRefreshTranscribe());
    EXPECT_FALSE(WLoadingOverlay::instance().isShowing());
    EXPECT_EQ(jobPolls(), 1);
    delete localView;
    delete view;
}

TEST_F(AudioContentTest, Snapshots)
{
    for (bool dark : { false, true }) {
        // Held for the whole pass of the loop, so the dark look lasts until its last picture; null
        // in the light pass.
        std::unique_ptr<WThemeModeSwitcher> switcher
            = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        // Opened after the look is chosen, so that the window is built in it.
        openWindow();
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        AudioContent* view = show(recording(twoSpeakers()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->playerWrapper()->bar() != nullptr; }));
        players->latest->reportState(IAudioPlayer::State::playing);
        // 80000 ms lies between the starts at 75 s and 140 s, so the picture is taken during Bo's
        // segment.
        players->latest->reportPosition(80000);
        QApplication::processEvents();
        testsupport::writeSnapshot(root.get(), QStringLiteral("audio_content_speakers") + suffix);
        // Each view goes before the next is shown, as they would all lie on the same page.
        delete view;

        SourceModel running = recording({});
        running.payload->transcribe = Transcribe {};
        running.payload->transcribe->stat = QStringLiteral("loading");
        view = show(running);
        testsupport::writeSnapshot(root.get(), QStringLiteral("audio_content_transcribing") + suffix);
        delete view;

        SourceModel failed = recording({});
        failed.payload->transcribe = Transcribe {};
        failed.payload->transcribe->stat = QStringLiteral("error");
        failed.payload->transcribe->error_message = QStringLiteral("The audio could not be read.");
        view = show(failed);
        testsupport::writeSnapshot(root.get(), QStringLiteral("audio_content_failed") + suffix);
        delete view;

        auto* sheet = new SpeakerSheet(QStringLiteral("Ana"), { QStringLiteral("Ana"), QStringLiteral("Bo") }, {});
        // The task stays open as long as the sheet does; the pop below ends it before the next
        // pass opens a new window.
        auto shown = watch(WNavigatorUtils::showModalBottomSheet(nav, sheet));
        QApplication::processEvents();
        testsupport::writeSnapshot(root.get(), QStringLiteral("speaker_sheet") + suffix);
        nav->pop();
        QApplication::processEvents();
    }
}

// A long recording's transcript fills the page down to its bottom and the page scrolls it, light
// and dark: the list does not scroll on its own, and the last segment can be brought into view.
TEST_F(AudioContentTest, TheTranscriptFillsThePageAndScrollsToItsLastSegment)
{
    // Thirteen segments three seconds apart, starting at 0 s up to 36 s: enough rows to run past a
    // window 720 high.
    QList<AudioTranscript> segments;
    for (int i = 0; i < 13; ++i)
        segments << audioSegment(i * 3, QStringLiteral("Ana"), "Stand-in speech, one part of the live transcript.");
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow(QSize(900, 720));
        AudioContent* view = show(recording(segments, false));
        // Layout can take several rounds, as one resize posts the next, so the events are run
        // repeatedly before sizes are read.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        QScrollArea* scroll = view->page();
        RealtimeTranscript* transcript = view->transcript();
        // A maximum of 0 means the list is as tall as all its rows, which leaves the scrolling to
        // the page around it.
        EXPECT_EQ(transcript->listView()->verticalScrollBar()->maximum(), 0) << "the list has nothing to scroll";
        // The page's viewport reaches the view's bottom; the rows run past it and the page scrolls.
        EXPECT_EQ(scroll->mapTo(view, QPoint(0, scroll->height())).y(), view->height());
        QScrollBar* bar = scroll->verticalScrollBar();
        // Fatal, because without any overflow the rest of the check would prove nothing.
        ASSERT_GT(bar->maximum(), 0);
        EXPECT_TRUE(bar->isVisible());
        testsupport::writeSnapshot(
            root.get(), QStringLiteral("audio_content_long_transcript") + (dark ? "_dark" : "_light"));
        bar->setValue(bar->maximum());
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QListView* list = transcript->listView();
        const QRect last = list->visualRect(list->model()->index(segments.size() - 1, 0));
        // visualRect() answers in the list's own viewport, so the row is mapped into the page's.
        // For instance, a row at 900 in a list that starts at the page's top, with the page
        // scrolled by 300, lands at 600.
        const QRect lastInView(list->viewport()->mapTo(scroll->viewport(), last.topLeft()), last.size());
        // The whole row has to be inside, so a last segment cut off at the bottom fails; the
        // message then gives its top and bottom.
        EXPECT_TRUE(scroll->viewport()->rect().contains(lastInView)) << lastInView.top() << "-" << lastInView.bottom();
        delete view;
    }
}
