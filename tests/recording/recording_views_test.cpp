/*
 * Checks the recording views piece by piece: the arithmetic behind waveforms and level bars, then
 * the range view, the record bar and its buttons, and the live transcript. Static helpers are
 * compared with worked values, while widgets are shown offscreen, fed data or fake recorder events
 * and read back through their accessors. Fades and delayed jumps run on the manual clock, so those
 * tests advance it and then let queued events through before they look.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "views_fixture.h"

#include "data/db/w_db_extension.h"
#include "recording/media/w_waveform_extractor.h"
#include "recording/views/realtime_transcript.h"
#include "recording/views/record_settings_sheets.h"
#include "recording/views/record_sheet_bottom.h"
#include "recording/views/rough_notes_sheet.h"
#include "recording/views/w_settings_item.h"
#include "recording/views/wave_views.h"
#include "kit/ui/w_animation_switcher.h"
#include "ui_kit/app_constants.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractButton>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>

using namespace recordingtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// Segment i starts at i * 5 seconds, so segment 150 starts at 750 seconds, or 750000 ms in the
// units of the highlight options.
QList<AudioTranscript> viewsSegments(int count)
{
    QList<AudioTranscript> list;
    for (int i = 0; i < count; ++i)
        list.append(viewsSegment(i * 5, QStringLiteral("Segment %1 of the meeting about the quarterly plan.").arg(i)));
    return list;
}

// Labels in button order: while a recording runs or is paused, the first is Pause or Resume and
// the last is Stop or Done. Tests rely on this order when they tap.
QStringList pillLabels(TBottomRecord* bar)
{
    QStringList labels;
    for (RecordPillButton* button : bar->buttons())
        labels.append(button->label());
    return labels;
}

} // namespace

// --- Waveform arithmetic and views

TEST(WaveMathTest, PoolingNormalisingBarsAndLabels)
{
    struct PoolCase {
        QList<int> values;
        int count;
        QList<int> expected;
    };
    // The first case has 10 / 4 = 2.5 values per window, with the bounds rounded down, so the
    // windows differ in length but skip nothing; 6 and 7 average to 6. Too few values are padded
    // with zeros at the end and not stretched.
    const QList<PoolCase> pools {
        // Windows [0, 2), [2, 5), [5, 7), [7, 10).
        { { 0, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 4, { 1, 4, 6, 9 } },
        { { 3, 1, 2 }, 5, { 3, 1, 2, 0, 0 } },
        { {}, 5, { 0, 0, 0, 0, 0 } },
        // Integer division truncates.
        { { 1, 2, 2, 2 }, 2, { 1, 2 } },
    };
    for (const PoolCase& c : pools)
        EXPECT_EQ(WaveMath::averagePooling(c.values, c.count), c.expected);

    // Equal values have no span to divide by, so they land in the middle. Otherwise the smallest
    // becomes 0 and the largest 1: for 4 it is (4 - 2) / (6 - 2) = 0.5.
    EXPECT_EQ(WaveMath::normalize({ 7, 7, 7 }), (QList<double> { 0.5, 0.5, 0.5 }));
    EXPECT_EQ(WaveMath::normalize({ 2, 4, 6 }), (QList<double> { 0, 0.5, 1 }));
    EXPECT_TRUE(WaveMath::normalize({}).isEmpty());

    // One bar for every 2 units and one more: 300 / 2 + 1 = 151. An odd unit is dropped, so 301
    // gives the same.
    EXPECT_EQ(WaveMath::sampleCount(300), 151);
    EXPECT_EQ(WaveMath::sampleCount(301), 151);
    // Labels stand for the start, the middle and the end. Half of 65432 ms is 32716 ms and shows
    // as 00:32, so seconds are cut and not rounded. Hours appear once a label reaches them.
    EXPECT_EQ(WaveMath::timeLabels(65432), (QStringList { "00:00", "00:32", "01:05" }));
    EXPECT_EQ(WaveMath::timeLabels(2 * 3600 * 1000).at(1), "01:00:00");
}

TEST(WaveMathTest, PeaksAreTheLoudestSampleOfEachWindow)
{
    QByteArray pcm;
    // Each sample goes in as its two bytes in memory order. -32768 is included because its
    // magnitude does not fit a signed 16-bit number, so the peak must be worked out in a wider
    // type.
    for (const qint16 v : { qint16(3), qint16(-9), qint16(4), qint16(-32768), qint16(1) })
        pcm.append(reinterpret_cast<const char*>(&v), 2);
    // Windows of two samples: 3 and -9 give 9, 4 and -32768 give 32768, and the lone last sample
    // still makes a window of its own.
    EXPECT_EQ(WWaveformExtractor::peaksOf(pcm, 2), (QList<int> { 9, 32768, 1 }));
}

// The view reports its range once it is laid out and again when a drag ends, so a caller gets a
// start value without any touch and no flood of values during a move.
TEST_F(RecordingViewsTest, WaveFormReportsTheRangeAfterLayoutAndOnRelease)
{
    QList<std::pair<double, double>> ranges;
    WWaveForm view(std::nullopt, 60000, [&](std::pair<double, double> range) { ranges.append(range); });
    view.resize(324, 80);
    testsupport::showOffscreen(&view, QSize(324, 80));
    // Stops here on an empty list, since last() below needs an entry.
    ASSERT_FALSE(ranges.isEmpty());
    EXPECT_EQ(ranges.last(), std::make_pair(0.0, 60000.0));
    EXPECT_FALSE(view.isLoading());
    // The same count as for 300 units in the arithmetic test, although the view is 324 wide.
    EXPECT_EQ(view.samples(), 151);

    const qsizetype before = ranges.size();
    view.slider()->moveHandle(WRangeSlider::end, 12600.4);
    EXPECT_EQ(view.slider()->tooltipText(), QStringLiteral("00:12"));
    EXPECT_EQ(ranges.size(), before); // moving alone reports nothing
    view.slider()->endDrag();
    // The reported value is whole milliseconds: 12600.4 arrives as 12600.
    EXPECT_EQ(ranges.last(), std::make_pair(0.0, 12600.0));
    EXPECT_FALSE(view.slider()->tooltipText());
    // A start handle never passes the end one.
    view.slider()->moveHandle(WRangeSlider::start, 20000);
    // 20000 lies beyond the end handle at 12600, so the start stops there and the range becomes
    // empty, not reversed.
    view.slider()->endDrag();
    EXPECT_EQ(ranges.last(), std::make_pair(12600.0, 12600.0));

    // A waveform resets the range to the whole audio and draws one bar per 2 units.
    WWaveformData data { QList<int>(1000, 5), 65432 };
    // One higher peak gives the data a span; equal peaks would all be normalised to the same
    // height.
    data.peaks[0] = 9;
    view.handleProgress(WWaveformProgress { 1.0, data });
    EXPECT_EQ(view.bars().size(), 151);
    // Both handles stood at 12600 before, so this shows that new data discards the old selection
    // and takes the new length.
    EXPECT_EQ(view.values(), std::make_pair(0.0, 65432.0));
    EXPECT_EQ(view.labels(), (QStringList { "00:00", "00:32", "01:05" }));
}

// Needs an ffmpeg program on the path. It makes a two-second tone, so the extraction runs on a
// real encoded file with a known length.
TEST_F(RecordingViewsTest, WaveFormExtractsPeaksOfARealFileAndDeletesItsOutput)
{
    const QString audio = dir.filePath(QStringLiteral("tone.m4a"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), { "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                               "-i", "sine=frequency=440:duration=2", audio });
    // Also false when the program cannot be started, which ends the test before the view is given
    // a missing file.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    QList<std::pair<double, double>> ranges;
    // Declared outside the block because the path is still needed after the view, whose end
    // triggers the deletion.
    QString output;
    {
        // The 1000 ms are a first guess at the length. The range starts from it, and the extracted
        // length of about 2000 ms replaces it.
        WWaveForm view(audio, 1000, [&](std::pair<double, double> range) { ranges.append(range); });
        output = view.outputPath();
        testsupport::showOffscreen(&view, QSize(324, 80));
        EXPECT_TRUE(view.isLoading());
        EXPECT_EQ(ranges.last(), std::make_pair(0.0, 1000.0));
        ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }, 60000));
        // An encoded file need not be exactly as long as its source, hence the margin of 60 ms.
        EXPECT_NEAR(view.durationMs(), 2000, 60);
        EXPECT_EQ(view.bars().size(), view.samples());
        EXPECT_TRUE(QFile::exists(output));
    }
    // Polls, because the file need not be gone the moment the view is.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(output); }));
}

TEST_F(RecordingViewsTest, WaveAnimatesEachBarOverItsShareAndColoursMissingBarsWithTheAccent)
{
    QList<WColor> five(5, WColor(0xFF112233));
    // Twelve bars share 1000 ms, which gives 1000 / 12 = 83 ms each, cut to a whole number. There
    // are only five colours, so index 5 is the first bar without one.
    Wave wave(QList<double>(12, 4.0), five, 1000);
    EXPECT_EQ(wave.animationMs(), 83);
    EXPECT_EQ(wave.colorAt(4), WColor(0xFF112233));
    EXPECT_EQ(wave.colorAt(5), myColorTheme().primary.withOpacity(0.1));
    wave.setBars(QList<double>(12, 20.0), five);
    // Target heights change at once, before the clock has moved; the animation only catches up
    // with them.
    EXPECT_EQ(wave.targetHeights(), QList<double>(12, 20.0));
}

// --- Level bars

TEST_F(RecordingViewsTest, LevelBarsOfTheRecordBarAndTheRoughNotesStrip)
{
    // 84 comes from the large layout the fixture sets up. The indexes below count back from it.
    const int n = AppConstants::cacheAmplitudeCount();
    ASSERT_EQ(n, 84);
    const WLevelBars none = RecordSheetBottom::getAmplitude({});
    EXPECT_EQ(none.heights, QList<double>(n, 4.0));
    EXPECT_EQ(none.colors.first(), RecordSheetBottom::dummyColor());

    // Thirty samples fill the right end, so index 54 (n - 30) is the first real one and index 53
    // is still a placeholder.
    QList<WRecorderAmplitude> thirty(30, WRecorderAmplitude { 0, -65 });
    thirty.last().current = 0;
    const WLevelBars some = RecordSheetBottom::getAmplitude(thirty);
    ASSERT_EQ(some.heights.size(), n);
    EXPECT_EQ(some.heights[n - 31], 4.0);
    EXPECT_EQ(some.colors[n - 31], RecordSheetBottom::dummyColor());
    // The expected heights fit 41 * 10^(dB / 65): 0 dB gives 41, -65 dB gives 4.1 and -160 dB
    // about 0.14. Real samples have no lower limit at 4, so a very quiet one is shorter than a
    // placeholder bar.
    EXPECT_NEAR(some.heights[n - 30], 4.1, 1e-9);
    EXPECT_EQ(some.colors[n - 30], myColorTheme().text.withOpacity(0.6));
    EXPECT_DOUBLE_EQ(some.heights.last(), 41.0);
    EXPECT_NEAR(RecordSheetBottom::getAmplitude({ WRecorderAmplitude { 0, -160 } }).heights.last(), 0.14, 0.005);

    struct Rough {
        double db;
        double height;
    };
    // The strip has its own scale, held between 4 and 24. Anything at or below -80 dB gives 4. It
    // is not linear: -40 dB gives 8.75, not the 14 halfway up. A level that is not a number ends
    // at the full height.
    for (const Rough& c : { Rough { -80, 4 }, Rough { -120, 4 }, Rough { 0, 24 }, Rough { -40, 8.75 },
             Rough { -20, 18 }, Rough { std::nan(""), 24 } })
        EXPECT_DOUBLE_EQ(RoughNotesRecorder::barHeight(c.db), c.height) << c.db;
    // More samples than bars keep the newest ones; fewer stand at the right end.
    QList<WRecorderAmplitude> many(90, WRecorderAmplitude { 0, -80 });
    // Only the newest of the 90 samples is loud, so a last bar of 24 shows that the ten dropped
    // ones came from the old end.
    many.last().current = 0;
    const QList<double> strip = RoughNotesRecorder::getAmplitude(many);
    ASSERT_EQ(strip.size(), 80);
    EXPECT_EQ(strip.last(), 24);
    const QList<double> few = RoughNotesRecorder::getAmplitude({ WRecorderAmplitude { 0, 0 } });
    EXPECT_EQ(few.size(), 80);
    EXPECT_EQ(few.first(), 4);
    EXPECT_EQ(few.last(), 24);
}

// --- Recording controls

TEST_F(RecordingViewsTest, ASetupBarShowsOnlyStartUntilTheRecordersEventsArrive)
{
    // The recording runs before the bar is built, so the bar holds the stream from the start. It
    // still offers Start, because its buttons follow events and none has come yet.
    startRecording();
    RecordSheetBottom bottom({ .isSetup = true }, provider.get());
    EXPECT_TRUE(bottom.holdsStream());
    EXPECT_EQ(pillLabels(bottom.bar()), QStringList { "Start" });

    recorder->sendState(QStringLiteral("record"), 1.234, -10);
    settle();
    EXPECT_EQ(pillLabels(bottom.bar()), (QStringList { "Pause", "Stop" }));
    // 1.234 seconds show as 01.23, with hundredths as the smallest unit.
    EXPECT_EQ(bottom.bar()->durationText(), "00:01.23");
    EXPECT_FALSE(bottom.bar()->showsHint());

    recorder->sendState(QStringLiteral("pause"), 2);
    settle();
    EXPECT_EQ(pillLabels(bottom.bar()), (QStringList { "Resume", "Done" }));
    EXPECT_TRUE(bottom.bar()->showsHint());
}

// The reverse order of the test above: here the bar exists first and must attach itself when the
// provider starts recording.
TEST_F(RecordingViewsTest, ABarMadeBeforeTheRecordingPicksUpItsEventsAtTheFirstRecord)
{
    int starts = 0;
    int dones = 0;
    RecordSheetBottom bottom({ .onStart = [&] { ++starts; }, .onDone = [&] { ++dones; } }, provider.get());
    testsupport::showOffscreen(&bottom, QSize(400, 260));
    EXPECT_FALSE(bottom.holdsStream());
    ASSERT_EQ(pillLabels(bottom.bar()), QStringList { "Start" });
    tap(bottom.bar()->buttons().first());
    EXPECT_EQ(starts, 1);

    startRecording();
    // Already true before the test sends a recorder state, so starting is what attaches the bar.
    EXPECT_TRUE(bottom.holdsStream());
    recorder->sendState(QStringLiteral("record"), 3.5, -20);
    settle();
    EXPECT_EQ(pillLabels(bottom.bar()), (QStringList { "Pause", "Stop" }));
    // The last button is Stop while recording, and it calls onDone.
    tap(bottom.bar()->buttons().last());
    EXPECT_EQ(dones, 1);
}

// --- Live transcript view

TEST(TranscriptRowsTest, SpeakerChipsAndTheirColours)
{
    struct Case {
        QString speaker;
        QChar letter;
        int pair;
    };
    // A trailing number or the first letter of a name becomes the chip; a blank name or a bare
    // "Speaker" falls back to '1'. There are three colour pairs, and the expected indexes fit
    // (code - '1') % 3: 'A' gives 16 % 3 = 1, and '4' wraps round to 0.
    for (const Case& c : { Case { "Speaker 2", '2', 1 }, Case { "Anna", 'A', 1 }, Case { "   ", '1', 0 },
             Case { "Speaker", '1', 0 }, Case { "3", '3', 2 }, Case { "4", '4', 0 } }) {
        EXPECT_EQ(TranscriptRows::chipLetter(c.speaker), c.letter) << c.speaker.toStdString();
        EXPECT_EQ(TranscriptRows::speakerColorIndex(c.letter), c.pair) << c.speaker.toStdString();
    }
    EXPECT_EQ(TranscriptRows::chipText("Speaker 2"), "2");
    EXPECT_EQ(TranscriptRows::speakerColors('3').second, WColor(0xFF9B6CFF));
    // A null name gets no chip, but a name of blanks does, which is why the fallback letter is
    // needed. The last argument switches chips off even for a named speaker.
    EXPECT_FALSE(TranscriptRows::showsSpeaker(viewsSegment(0, "x", QString()), true));
    EXPECT_FALSE(TranscriptRows::showsSpeaker(viewsSegment(0, "x"), true));
    EXPECT_TRUE(TranscriptRows::showsSpeaker(viewsSegment(0, "x", QString("  ")), true));
    EXPECT_FALSE(TranscriptRows::showsSpeaker(viewsSegment(0, "x", QString("A")), false));
}

TEST(TranscriptRowsTest, HighlightByPlaybackAndHighlightPositions)
{
    // Rows start at 0 and 10 seconds, while `ts` and `highline` are in milliseconds.
    const QList<AudioTranscript> rows { viewsSegment(0, "a"), viewsSegment(10, "b") };
    struct Case {
        const char* name;
        std::optional<qint64> ts;
        bool playing;
        std::optional<qint64> highline;
        QList<bool> active;
    };
    // A row is active from its own start up to, but not including, the start of the next: 9999
    // belongs to the first and 10000 to the second. Position 0 counts only while playing, so a
    // stopped player marks nothing. The last row has no follower and ends 30000 seconds after its
    // start. A highlight position works without a playback position.
    const QList<Case> cases {
        { "ts 9999", 9999, false, std::nullopt, { true, false } },
        { "ts 10000", 10000, false, std::nullopt, { false, true } },
        { "ts 0 stopped", 0, false, std::nullopt, { false, false } },
        { "ts 0 playing", 0, true, std::nullopt, { true, false } },
        { "last row up to start + 30000 s", (10 + 30000) * 1000LL - 1, false, std::nullopt, { false, true } },
        { "past the last row", (10 + 30000) * 1000LL, false, std::nullopt, { false, false } },
        { "highline", std::nullopt, false, 10500, { false, true } },
        { "nothing", std::nullopt, false, std::nullopt, { false, false } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptRows::activeRows(rows, false, c.ts, c.playing, c.highline), c.active) << c.name;
    // A row whose follower has no start is never active.
    QList<AudioTranscript> gap = rows;
    gap[1].start.reset();
    EXPECT_EQ(TranscriptRows::activeRows(gap, false, 5000, false, std::nullopt), (QList<bool> { false, false }));

    EXPECT_EQ(TranscriptRows::getHighlineIndex(rows, 10000), 1);
    // Stricter than activeRows at the end: past the start of the last row no index is found,
    // though a highlight at 10500 above still marks that row. Between two starts, as for 3000, the
    // earlier row is taken.
    EXPECT_EQ(TranscriptRows::getHighlineIndex(rows, 10001), std::nullopt);
    EXPECT_EQ(TranscriptRows::getHighlineIndex(rows, 3000), 0);
    EXPECT_EQ(TranscriptRows::getHighlineIndex(rows, std::nullopt), std::nullopt);
}

TEST_F(RecordingViewsTest, TranscriptEmptyStatesExplainWhyThereIsNothing)
{
    RealtimeTranscript plain({}, {});
    EXPECT_FALSE(plain.showsList());
    EXPECT_EQ(plain.emptyTexts(), QStringList { wTr(Msg::detailsSourceNoTranscriptYet) });

    int refreshes = 0;
    RealtimeTranscript loading({}, { .onRefreshTranscribe = [&] { ++refreshes; },
                                       .source = RealtimeTranscriptJob { WStat::loading, std::nullopt } });
    // Compares just the first two texts, so whatever else the loading state shows does not matter
    // here.
    EXPECT_EQ(loading.emptyTexts().mid(0, 2),
        (QStringList {
            wTr(Msg::detailsSourceTranscribing), wTr(Msg::widgetsRealtimeTranscriptPleaseRefreshOrComeBack) }));
    ASSERT_NE(loading.refreshButton(), nullptr);
    testsupport::showOffscreen(&loading, QSize(375, 400));
    tap(loading.refreshButton());
    EXPECT_EQ(refreshes, 1);

    // A failed job without a message puts the general error text into the sentence.
    RealtimeTranscript failed({}, { .source = RealtimeTranscriptJob { WStat::error, std::nullopt } });
    const QString expected = wTr(Msg::detailsSourceTranscribeError, { { "error", wTr(Msg::messageTmpError) } });
    EXPECT_EQ(failed.emptyTexts(), QStringList { expected });
    // Were the key itself returned for lack of a translation, both sides of the check above would
    // be equal and it would still pass.
    EXPECT_NE(expected, QStringLiteral("details.source.transcribe_error"));

    // The view takes the widget in two levels down, even though the job failed with a message. As
    // a child it is deleted with the view, so the test must not delete it.
    auto* custom = new QLabel("custom");
    RealtimeTranscript given({}, { .source = RealtimeTranscriptJob { WStat::error, QString("x") }, .empty = custom });
    EXPECT_EQ(custom->parentWidget()->parentWidget(), &given);
}

// A live transcript grows at its end and its last segment is often replaced. The view must turn
// that into small model changes, since a reset would lose the list's place.
TEST_F(RecordingViewsTest, TranscriptUpdatesOnlyTheChangedTailAndShowsABarAboveTwentyRows)
{
    RealtimeTranscript view(viewsSegments(20), {});
    testsupport::showOffscreen(&view, QSize(375, 400));
    EXPECT_TRUE(view.showsList());
    EXPECT_FALSE(view.hasScrollBar());

    QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(view.model(), &QAbstractItemModel::modelReset);
    QList<AudioTranscript> next = viewsSegments(21);
    view.setTranscripts(next);
    EXPECT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. Rows 0 to 19 stay as they are, and the 21st
    // brings the scroll bar.
    EXPECT_EQ(inserted.first().at(1).toInt(), 20);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(view.hasScrollBar());

    // Same number of rows and a new text in the last one, so the change must cover row 20 alone.
    next.last().content = QStringLiteral("The pending segment, replaced.");
    view.setTranscripts(next);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 20);
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), 20);
    EXPECT_EQ(reset.count(), 0);

    view.setTranscripts({});
    EXPECT_FALSE(view.showsList());
    EXPECT_FALSE(view.hasScrollBar());
}

TEST_F(RecordingViewsTest, TranscriptJumpsOnceToTheHighlightedRowWhenItIsFarEnough)
{
    const QList<AudioTranscript> rows = viewsSegments(200);
    // 150 * 5000 ms is the start of segment 150, far below what a view 400 high can show.
    RealtimeTranscript far(rows, { .reverse = false, .highlineStart = 150 * 5000, .jumToHighline = true });
    testsupport::showOffscreen(&far, QSize(375, 400));
    // The jump waits for the clock and does not happen while the view is being shown, so one tick
    // and the queued events must pass first.
    WUiClock::instance().advance(1);
    settle();
    ASSERT_GT(far.jumpedTo(), 0);
    EXPECT_EQ(far.listView()->verticalScrollBar()->value(), far.jumpedTo());

    RealtimeTranscript near(rows, { .reverse = false, .highlineStart = 1 * 5000, .jumToHighline = true });
    testsupport::showOffscreen(&near, QSize(375, 400));
    WUiClock::instance().advance(1);
    settle();
    // Row 1 is close to the top already, so no jump is made: -1 means none, and the list stays at
    // 0.
    EXPECT_EQ(near.jumpedTo(), -1);
    EXPECT_EQ(near.listView()->verticalScrollBar()->value(), 0);
}

// The model keeps the order of the given list while the view shows it reversed, so index 1 is the
// second segment, shown at position 0.
TEST_F(RecordingViewsTest, TappingAChipReportsTheSpeakerAndItsShownPosition)
{
    std::optional<std::pair<QString, int>> speakerTap;
    std::optional<QString> rowTap;
    RealtimeTranscript view({ viewsSegment(0, "first", QString("Speaker 1")), viewsSegment(5, "second", QString("Speaker 2")) },
        { .onTap = [&](const AudioTranscript& s) { rowTap = s.content; },
            .onTapSpeaker = [&](const AudioTranscript& s, int at) { speakerTap = { *s.speaker, at }; } });
    testsupport::showOffscreen(&view, QSize(375, 400));
    QListView* list = view.listView();
    const QRect second = list->visualRect(view.model()->index(1));
    // Near the top left corner of the row lies the chip; the later click, 60 to the right and 8
    // above the bottom, hits the text and reports the row instead.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.topLeft() + QPoint(5, 12));
    ASSERT_TRUE(speakerTap);
    EXPECT_EQ(speakerTap->first, "Speaker 2");
    EXPECT_EQ(speakerTap->second, 0); // reversed: the newest is shown first
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.bottomLeft() + QPoint(60, -8));
    EXPECT_EQ(rowTap, QStringLiteral("second"));
}

// Follows one bar from recording to pause, back and to stop. The two fades have different lengths,
// so the clock moves in two parts to catch the moment when one has ended and the other has not.
TEST_F(RecordingViewsTest, TheBarFadesBetweenBarsAndHintAndFlipsEachButton)
{
    TBottomRecord bar({});
    bar.resize(600, 240);
    bar.show();
    bar.setData({ .state = QStringLiteral("record"), .bars = RecordSheetBottom::getAmplitude({}) });
    settle();
    ASSERT_EQ(bar.buttonSwitchers().size(), 2);
    EXPECT_FALSE(bar.levelSwitcher()->isSwitching());
    EXPECT_NE(bar.wave(), nullptr);

    // Pause: the hint comes in over 200 ms, each pill changes over 300 ms.
    bar.setData({ .state = QStringLiteral("pause"), .bars = RecordSheetBottom::getAmplitude({}) });
    EXPECT_EQ(bar.levelSwitcher()->switcherKey(), QStringLiteral("hint"));
    // The bars are given up as soon as the pause arrives, not at the end of the fade, so wave()
    // must not be used during a pause.
    EXPECT_EQ(bar.wave(), nullptr);
    EXPECT_TRUE(bar.levelSwitcher()->isSwitching());
    EXPECT_EQ(pillLabels(&bar), (QStringList { QStringLiteral("Resume"), QStringLiteral("Done") }));
    for (WAnimationSwitcher* switcher : bar.buttonSwitchers())
        EXPECT_TRUE(switcher->isSwitching());
    WUiClock::instance().advance(TBottomRecord::kLevelSwitchMs);
    settle();
    EXPECT_FALSE(bar.levelSwitcher()->isSwitching());
    EXPECT_TRUE(bar.buttonSwitchers().first()->isSwitching());
    // The rest of the longer fade: 300 - 200 = 100 ms.
    WUiClock::instance().advance(TBottomRecord::kButtonSwitchMs - TBottomRecord::kLevelSwitchMs);
    settle();
    for (WAnimationSwitcher* switcher : bar.buttonSwitchers())
        EXPECT_FALSE(switcher->isSwitching());

    // Back to recording: the bars return and the same two switchers flip again; a later level
    // update goes to the same bars without a switch.
    bar.setData({ .state = QStringLiteral("record"), .bars = RecordSheetBottom::getAmplitude({}) });
    ASSERT_NE(bar.wave(), nullptr);
    EXPECT_EQ(pillLabels(&bar), (QStringList { QStringLiteral("Pause"), QStringLiteral("Stop") }));
    WUiClock::instance().advance(TBottomRecord::kButtonSwitchMs);
    settle();
    // Kept to compare addresses: the next level update must reach this same object, as a new one
    // would restart its animation.
    Wave* wave = bar.wave();
    // A single sample at 0 dB lands in the last bar at the full height of 41.
    bar.setData({ .state = QStringLiteral("record"), .bars = RecordSheetBottom::getAmplitude({ { 0, 0 } }) });
    EXPECT_EQ(bar.wave(), wave);
    EXPECT_FALSE(bar.levelSwitcher()->isSwitching());
    EXPECT_DOUBLE_EQ(wave->targetHeights().last(), 41.0);

    // Stop swaps the row for Start at once, without switchers.
    bar.setData({ .state = QStringLiteral("stop"), .bars = {} });
    EXPECT_TRUE(bar.buttonSwitchers().isEmpty());
    EXPECT_EQ(pillLabels(&bar), QStringList { QStringLiteral("Start") });
}

// Covers options for showing the transcript inside a larger page: a widget beside the first row, a
// list that leaves scrolling to its surroundings, and text styles laid over the theme's.
TEST_F(RecordingViewsTest, TranscriptTakesAPrefixANonScrollingListAndTextStyles)
{
    for (const bool reverse : { false, true }) {
        SCOPED_TRACE(reverse ? "reversed" : "in order");
        auto* prefix = new QLabel(QStringLiteral("Before the first row"));
        RealtimeTranscript::Options options;
        options.reverse = reverse;
        options.prefix = prefix;
        options.scrollable = false;
        RealtimeTranscript view(viewsSegments(30), options);
        view.resize(375, 400);
        view.show();
        settle();
        // Above the rows in order, below them (beside the newest) when reversed.
        const int prefixY = prefix->mapTo(&view, QPoint()).y();
        // Both positions are mapped to the view, because the prefix and the list may have
        // different parents and their own y values could not be compared.
        const int listY = view.listView()->mapTo(&view, QPoint()).y();
        EXPECT_EQ(prefixY < listY, !reverse);
        // The list grows to its rows: nothing of it scrolls and it has no bar of its own.
        EXPECT_EQ(view.listView()->verticalScrollBar()->maximum(), 0);
        // Thirty rows need more than the 400 the view was given, so the list has outgrown it
        // instead of being cut off.
        EXPECT_GT(view.listView()->height(), 400);
        EXPECT_EQ(view.listView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // A larger content style makes taller rows; an unset colour keeps the theme's.
    const AudioTranscript row = viewsSegment(0, QStringLiteral("Styled text"));
    RealtimeTranscript plain({ row }, {});
    RealtimeTranscript::Options big;
    WTextStyle larger;
    larger.fontSize = 30;
    big.contentTextStyle = larger;
    WTextStyle red;
    red.color = WColor(0xFFFF0000);
    big.timelineTextStyle = red;
    RealtimeTranscript styled({ row }, big);
    // Lays out the same row at the same width for both views, so a difference in height can come
    // from the content style alone.
    const auto height = [&row](const RealtimeTranscript& view) { return view.delegate()->layout(row, 300).height; };
    EXPECT_GT(height(styled), height(plain) + 10);
    EXPECT_EQ(styled.delegate()->options().timelineTextStyle->color, WColor(0xFFFF0000));
}
