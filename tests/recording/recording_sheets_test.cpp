/*
 * Drives the recording settings sheets and the rough-notes sheet through their public handlers and
 * checks the maps they report, the rows they store and the routes left open. A settings sheet
 * fills its form from the given map, changes it on taps and hands it to a callback on submit, or
 * hands over nothing when it is dismissed unchanged. Rough notes go to the cache table after a
 * delay on the manual clock, so the tests move that clock before they look for a row. Snapshots
 * cover the looks of the same sheets, the transcript, the waveform and the record bar.
 */
#include "views_fixture.h"

#include "data/db/w_db_extension.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "recording/views/realtime_transcript.h"
#include "recording/views/record_settings_sheets.h"
#include "recording/views/record_sheet_bottom.h"
#include "recording/views/rough_notes_sheet.h"
#include "recording/views/w_settings_item.h"
#include "recording/views/wave_views.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

using namespace recordingtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {

class RecordingSheetsTest : public RecordingViewsTest {
protected:
    void TearDown() override
    {
        // The throttle sits in a process-wide instance under a fixed key. Left in place, it could
        // swallow the first dismissal of the next test.
        WDebounceAndThresholdUtils::instance().removeThrottle(RecordSettingsSheetBase::kDismissThrottleKey);
        RecordingViewsTest::TearDown();
    }

    // The alert on top, after the clock let its route in.
    WMacAlertView* alert()
    {
        settle();
        return ui.top<WMacAlertView>();
    }

    static QAbstractButton* button(WMacAlertView* view, const QString& text) { return alertButton(view, text); }

    // One entry per call of a sheet's result callback. An empty optional means the sheet closed
    // without saving, which differs from a saved map that happens to be empty.
    QList<std::optional<QVariantMap>> results;
    RecordSettingsSheetBase::OnResult collect()
    {
        // The callback writes into the fixture, so a sheet that uses it must not report after the
        // test has ended.
        return [this](std::optional<QVariantMap> map) { results.append(std::move(map)); };
    }

    // Reads the table directly and not through the sheet, so it shows what was really written.
    // Notebook 7 is looked up under the key "zub_rough_7"; no row gives an empty list.
    QList<WCacheModel> roughRows(qint64 notebookId)
    {
        return await(db.getAllByMap(dbCacheTable(), WDbRow { { "key", QStringLiteral("zub_rough_%1").arg(notebookId).toStdString() } }));
    }
};

NotebookModel sheetsNotebook(qint64 id)
{
    NotebookModel notebook;
    notebook.id = id;
    return notebook;
}

} // namespace

// --- Settings sheets

TEST_F(RecordingSheetsTest, SettingsSheetsStartFromTheirDefaultsOverTheGivenMap)
{
    // `given` is the caller's map and `expected` the whole form, so a key too many fails a case
    // just as a missing one does.
    struct Case {
        const char* name;
        bool noteLive;
        QVariantMap given;
        QVariantMap expected;
    };
    // A key that is present but null counts as missing: a null "lang" becomes "en-US", and a null
    // "translated_lang" takes the language, here "ja-JP". Keys without a default, such as
    // "backup", pass through untouched. The note live sheet fills in the language alone.
    const QList<Case> cases {
        { "live, empty", false, {},
            { { "show_speaker_label", false }, { "translatable", false }, { "lang", "en-US" }, { "translated_lang", "en-US" } } },
        { "live, none translation takes the language", false, { { "lang", "ja-JP" }, { "translated_lang", QVariant() } },
            { { "show_speaker_label", false }, { "translatable", false }, { "lang", "ja-JP" }, { "translated_lang", "ja-JP" } } },
        { "live, none language", false, { { "lang", QVariant() }, { "backup", true } },
            { { "show_speaker_label", false }, { "translatable", false }, { "lang", "en-US" }, { "translated_lang", "en-US" },
                { "backup", true } } },
        { "note live, empty", true, {}, { { "lang", "en-US" } } },
        { "note live keeps what it is given", true, { { "translatable", true }, { "mix_with_others", false } },
            { { "lang", "en-US" }, { "translatable", true }, { "mix_with_others", false } } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<RecordSettingsSheetBase> sheet;
        if (c.noteLive)
            sheet = std::make_unique<NoteLiveRecordSettingsSheet>(c.given, nullptr, false);
        else
            sheet = std::make_unique<RecordSettingsSheet>(false, true, c.given, nullptr);
        // The form is complete right after construction; the sheet need not be opened first.
        EXPECT_EQ(sheet->formData(), c.expected) << c.name;
    }
    // A map without translation keys counts as changed from the start; a full one does not.
    EXPECT_TRUE(RecordSettingsSheet(false, true, { { "lang", "en-US" } }, nullptr).isChanged());
    // No "backup" or "mix_with_others" here, yet the map counts as full: those keys get no
    // default, so their absence is no change.
    const QVariantMap full { { "show_speaker_label", true }, { "translatable", false }, { "lang", "de-DE" },
        { "translated_lang", "en-US" } };
    EXPECT_FALSE(RecordSettingsSheet(false, true, full, nullptr).isChanged());
}

TEST_F(RecordingSheetsTest, SettingsRowsFollowTheStartedAndLiveFlags)
{
    // Compares row ids in their order on the sheet, so a moved row fails the test too.
    const auto keys = [](const RecordSettingsSheetBase& sheet) {
        QStringList ids;
        for (WSettingsItem* row : sheet.rows())
            ids.append(row->data().id);
        return ids;
    };
    EXPECT_EQ(keys(RecordSettingsSheet(false, true, {}, nullptr)),
        (QStringList { "lang", "show_speaker_label", "translatable", "mix_with_others", "continuous", "backup" }));
    // Once recording has started, the rows for language, speaker labels, continuous and backup are
    // gone. "translated_lang" shows up because translation is on in the given map; the unstarted
    // sheet above, with translation off, has no such row.
    EXPECT_EQ(keys(RecordSettingsSheet(true, true, { { "translatable", true } }, nullptr)),
        (QStringList { "translatable", "translated_lang", "mix_with_others" }));
    RecordSettingsSheet notLive(false, false, {}, nullptr);
    EXPECT_TRUE(keys(notLive).isEmpty());
    EXPECT_EQ(notLive.continueButton(), nullptr);
    // Unlike the other sheet, this one keeps the language and speaker rows after the start, and it
    // has no rows for continuous or backup.
    EXPECT_EQ(keys(NoteLiveRecordSettingsSheet({}, nullptr, true)),
        (QStringList { "lang", "show_speaker_label", "translatable", "mix_with_others" }));

    RecordSettingsSheet named(false, true, { { "lang", "ja-JP" } }, nullptr);
    ASSERT_NE(named.row("lang"), nullptr);
    // The row shows the readable name, while the form keeps the code.
    EXPECT_EQ(named.row("lang")->valueText()->text(), RecordSettingsSheetBase::languageName(QString("ja-JP")));
    EXPECT_FALSE(named.row("lang")->valueText()->text().isEmpty());
    EXPECT_FALSE(RecordSettingsSheetBase::languageName(QString("en-US")).contains("(US)"));
}

// Turning continuous on while backup is off opens a question. "Ignore" turns on continuous alone,
// "Continue" turns on both. With backup already on, or when continuous is being turned off, the
// tap takes effect without a question.
TEST_F(RecordingSheetsTest, ContinuousWithoutBackupAsksFirst)
{
    struct Case {
        const char* name;
        QVariantMap given;
        std::optional<QString> answer; // none: no question expected
        bool continuous;
        bool backup;
    };
    const QList<Case> cases {
        { "ignore", { { "backup", false } }, QString("Ignore"), true, false },
        { "continue", { { "backup", false } }, QString("Continue"), true, true },
        { "backup already on", { { "backup", true } }, std::nullopt, true, true },
        { "turning off", { { "continuous", true } }, std::nullopt, false, false },
    };
    for (const Case& c : cases) {
        auto* sheet = new RecordSettingsSheet(false, true, c.given, collect());
        sheet->open(ui.page);
        sheet->handleTap("continuous");
        WMacAlertView* question = alert();
        // A missing alert must stop the test here, since the click below would go through a null
        // pointer.
        if (c.answer) {
            ASSERT_NE(question, nullptr) << c.name;
            ASSERT_NE(button(question, *c.answer), nullptr) << c.name;
            button(question, *c.answer)->click();
            settle();
        } else {
            EXPECT_EQ(question, nullptr) << c.name;
        }
        EXPECT_EQ(sheet->formData().value("continuous").toBool(), c.continuous) << c.name;
        EXPECT_EQ(sheet->formData().value("backup").toBool(), c.backup) << c.name;
        sheet->handleSubmit();
        settle();
        // Submitting closes the sheet's route, so the page is alone again before the next case
        // opens its own sheet.
        EXPECT_EQ(ui.routeCount(), 1) << c.name;
    }
    // Each of the four cases reported once, in order, so index 1 is the "continue" case.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[1]->value("backup"), true);
}

// Dismissing an unchanged sheet closes it at once and reports an empty optional. Dismissing a
// changed one asks first, and "Save" then reports the edited map.
TEST_F(RecordingSheetsTest, TapsBesideTheSheetAskOnceAndAnUnchangedMapSavesNothing)
{
    const QVariantMap full { { "show_speaker_label", true }, { "translatable", false }, { "lang", "de-DE" },
        { "translated_lang", "en-US" } };
    auto* unchanged = new RecordSettingsSheet(false, true, full, collect());
    unchanged->open(ui.page);
    ui.tapBarrier();
    settle();
    EXPECT_EQ(alert(), nullptr);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], std::nullopt);
    EXPECT_EQ(ui.routeCount(), 1);
    // The dismiss throttle key is shared between sheets, so time passes before the second sheet is
    // dismissed; otherwise the first tap could still count against it.
    WUiClock::instance().advance(1000);

    auto* changed = new RecordSettingsSheet(false, true, full, collect());
    changed->open(ui.page);
    // The full map has no "mix_with_others", so this tap turns it from missing to true and makes
    // the form differ from what was given.
    changed->handleTap("mix_with_others");
    settle();
    ui.tapBarrier();
    WUiClock::instance().advance(500);
    // A second dismissal 500 ms after the first. It must not stack another question, which would
    // make four routes.
    changed->handleDismiss();
    settle();
    const int routes = ui.routeCount();
    EXPECT_EQ(routes, 3); // the page, the sheet, one question
    WMacAlertView* question = alert();
    ASSERT_NE(question, nullptr);
    button(question, "Save")->click();
    settle();
    WUiClock::instance().advance(200);
    settle();
    ASSERT_EQ(results.size(), 2);
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(results[1]->value("mix_with_others"), true);
    EXPECT_EQ(ui.routeCount(), 1);
}

TEST_F(RecordingSheetsTest, NoLanguagePickedKeepsTheOldOneAndNoteLiveRemembersThePick)
{
    auto* sheet = new NoteLiveRecordSettingsSheet({ { "lang", "ja-JP" } }, collect(), false);
    sheet->open(ui.page);
    sheet->handleTap("lang");
    settle();
    // The page, the sheet and the language picker.
    ASSERT_EQ(ui.routeCount(), 3);
    // Closes the picker without a choice. The empty answer must not overwrite "ja-JP".
    WNavigatorUtils::safePop(ui.page);
    settle();
    EXPECT_EQ(sheet->formData().value("lang"), "ja-JP");

    // Translation on without a language takes the last one picked.
    await(WStorageUtils::putString("sp_last_trans_lang", "fr-FR"));
    sheet->handleTap("translatable");
    settle();
    EXPECT_EQ(sheet->formData().value("translated_lang"), "fr-FR");
    EXPECT_EQ(sheet->row("translated_lang")->valueText()->text(), RecordSettingsSheetBase::languageName(QString("fr-FR")));

    // With the remembered language gone, the new sheet has nothing to fall back on: the row for
    // the translation language still appears, but its text is empty and the form gets no such key.
    await(WStorageUtils::remove("sp_last_trans_lang"));
    auto* fresh = new NoteLiveRecordSettingsSheet({}, collect(), false);
    fresh->open(ui.page);
    fresh->handleTap("translatable");
    settle();
    EXPECT_FALSE(fresh->formData().contains("translated_lang"));
    EXPECT_TRUE(fresh->row("translated_lang")->valueText()->text().isEmpty());
}

// --- Rough notes

TEST_F(RecordingSheetsTest, RoughNotesSaveAfterClosingAndUpdateTheSameRowWhenReopened)
{
    auto* sheet = new RoughNotesSheet(sheetsNotebook(7), nullptr, nullptr, nullptr, provider.get());
    spawn(WNavigatorUtils::showModalBottomSheet(ui.page, sheet), "test");
    // Opening does not wait for the stored row, so the test types only after the sheet has read
    // it.
    ASSERT_TRUE(waitUntil([&] { return sheet->isLoaded(); }));
    EXPECT_EQ(sheet->recorderPanel(), nullptr);
    sheet->editor()->setPlainText("first thoughts");
    // Typing starts a delay of at most 1000 ms. The sheet closes 400 ms in, which neither saves at
    // once nor drops the text; the 600 ms further down complete the delay and the row appears.
    WUiClock::instance().advance(400);
    WNavigatorUtils::safePop(ui.page);
    settle();
    EXPECT_TRUE(roughRows(7).isEmpty());
    WUiClock::instance().advance(600);
    ASSERT_TRUE(waitUntil([&] { return roughRows(7).size() == 1; }));
    EXPECT_EQ(roughRows(7).first().value, "first thoughts");

    auto* again = new RoughNotesSheet(sheetsNotebook(7), nullptr, nullptr, nullptr, provider.get());
    spawn(WNavigatorUtils::showModalBottomSheet(ui.page, again), "test");
    ASSERT_TRUE(waitUntil([&] { return again->isLoaded(); }));
    EXPECT_EQ(again->editor()->toPlainText(), "first thoughts");
    again->editor()->setPlainText("first thoughts, more");
    WUiClock::instance().advance(1000);
    // first() is valid on each poll because the row from the first half already exists. Waiting
    // for the value and then counting the rows tells an update from a second insert.
    ASSERT_TRUE(waitUntil([&] { return roughRows(7).first().value == QString("first thoughts, more"); }));
    EXPECT_EQ(roughRows(7).size(), 1);
}

// The panel is missing while nothing records and appears without reopening the sheet. Its buttons
// call the callbacks given to the sheet.
TEST_F(RecordingSheetsTest, RoughNotesPanelAppearsAtTheFirstRecordAndDrivesTheRecording)
{
    int pauses = 0;
    int resumes = 0;
    int dones = 0;
    auto* sheet = new RoughNotesSheet(sheetsNotebook(8), [&] { ++pauses; }, [&] { ++resumes; }, [&] { ++dones; },
        provider.get());
    spawn(WNavigatorUtils::showModalBottomSheet(ui.page, sheet), "test");
    settle();
    EXPECT_EQ(sheet->recorderPanel(), nullptr);
    startRecording();
    ASSERT_NE(sheet->recorderPanel(), nullptr);
    recorder->sendState("record", 2.5, -40);
    settle();
    EXPECT_EQ(sheet->recorderPanel()->timeText(), "00:02.50");
    tap(sheet->recorderPanel()->pauseButton());
    EXPECT_EQ(pauses, 1);
    recorder->sendState("pause", 3);
    settle();
    // The same button as before: it resumes now because the recorder reported "pause" in between.
    tap(sheet->recorderPanel()->pauseButton());
    EXPECT_EQ(resumes, 1);
    tap(sheet->recorderPanel()->stopButton());
    settle();
    EXPECT_EQ(dones, 1);
    // Done also closes the sheet, so the page alone is left.
    EXPECT_EQ(ui.routeCount(), 1);
}

// --- Snapshots

TEST_F(RecordingSheetsTest, Snapshots)
{
    // Shared by the sheet snapshots, with translation on so that the translation language row can
    // appear.
    const QVariantMap settings { { "lang", "en-US" }, { "translatable", true }, { "translated_lang", "ja-JP" },
        { "show_speaker_label", true }, { "backup", true } };
    snapshotBoth("record_settings_sheet", [&] { return new RecordSettingsSheet(false, true, settings, nullptr); },
        QSize(420, 760));
    snapshotBoth("record_settings_sheet_started", [&] { return new RecordSettingsSheet(true, true, settings, nullptr); },
        QSize(420, 480));
    snapshotBoth("record_settings_sheet_not_live", [&] { return new RecordSettingsSheet(false, false, settings, nullptr); },
        QSize(420, 300));
    snapshotBoth("note_live_record_settings_sheet", [&] { return new NoteLiveRecordSettingsSheet(settings, nullptr, false); },
        QSize(420, 720));
    snapshotBoth("note_live_record_settings_sheet_started",
        [&] { return new NoteLiveRecordSettingsSheet(settings, nullptr, true); }, QSize(420, 560));

    snapshotBoth("transcript_empty", [] { return new RealtimeTranscript({}, {}); }, QSize(375, 240));
    snapshotBoth("transcript_transcribing",
        [] { return new RealtimeTranscript({}, { .source = RealtimeTranscriptJob { WStat::loading, std::nullopt } }); },
        QSize(375, 240));
    snapshotBoth("transcript_error",
        [] { return new RealtimeTranscript({}, { .source = RealtimeTranscriptJob { WStat::error, std::nullopt } }); },
        QSize(375, 240));
    snapshotBoth("transcript_live",
        [] {
            QList<AudioTranscript> rows {
                viewsSegment(0, "Good morning, let's start with the roadmap.", QString("Speaker 1")),
                viewsSegment(7, "Sure. The first milestone moved to March.", QString("Speaker 2"),
                    QString::fromUtf8("Bien sûr. Le premier jalon a été déplacé en mars.")),
                viewsSegment(15, "Why did it move?", QString("Speaker 3")),
                viewsSegment(19, "The vendor needs more time for the audio pipeline and the review.", QString("Speaker 2")),
            };
            // Rows start at 0, 7, 15 and 19 seconds and `ts` is in milliseconds, so 8000 falls in
            // the second row, which is drawn as the active one.
            return new RealtimeTranscript(rows, { .reverse = false, .ts = 8000 });
        },
        QSize(375, 420));

    snapshotBoth("waveform_range",
        [] {
            auto* view = new WWaveForm(std::nullopt, 65432, nullptr);
            QList<int> peaks;
            // A fixed formula in place of random numbers, so each run draws the same picture. The
            // sine part runs from 200 to 2200 and the factor from 1 to 25/13, so peaks stay
            // between about 200 and 4231.
            for (int i = 0; i < 600; ++i)
                peaks.append(int(1000 * (1.2 + std::sin(i / 9.0)) * (1 + (i * 7919 % 13) / 13.0)));
            view->resize(375, 80);
            view->handleProgress(WWaveformProgress { 1.0, WWaveformData { peaks, 65432 } });
            // Each move is followed by the end of the drag, so the picture shows the chosen range
            // without the tooltip of a handle in motion.
            view->slider()->moveHandle(WRangeSlider::start, 12600);
            view->slider()->endDrag();
            view->slider()->moveHandle(WRangeSlider::end, 48000);
            return view;
        },
        QSize(375, 80));

    QList<WRecorderAmplitude> levels;
    // Levels swing between -60 and -10 dB. Fifty are fewer than the 84 bars of the large layout,
    // so the left of the record bar shows 34 placeholder bars.
    for (int i = 0; i < 50; ++i)
        levels.append(WRecorderAmplitude { 0, -60 + 50 * std::abs(std::sin(i / 4.0)) });
    for (const QString state : { "stop", "record", "pause" }) {
        snapshotBoth("record_bar_" + state,
            [&] {
                auto* bar = new TBottomRecord({ .isSheet = true });
                bar->setData({ .state = state, .durationMs = 83450, .bars = RecordSheetBottom::getAmplitude(levels) });
                return bar;
            },
            QSize(420, 260));
    }

    // A running recording is needed before the sheet is built: without one recorderPanel() is
    // null, and the builder below uses it straight away.
    startRecording();
    recorder->sendState("record", 12.3, -20);
    settle();
    snapshotBoth("rough_notes_sheet",
        [&] {
            auto* sheet = new RoughNotesSheet(sheetsNotebook(9), nullptr, nullptr, nullptr, provider.get());
            sheet->editor()->setPlainText("Ask about the March milestone.\nFollow up with the vendor.");
            WRecorderState info;
            info.state = "record";
            info.duration = 12.3;
            info.amplitudes = levels;
            // Hands the state to the panel directly, which gives it all fifty levels at once
            // instead of one for each recorder event.
            sheet->recorderPanel()->onRecorderInfo(info);
            return sheet;
        },
        QSize(420, 520));
}

// Covers objects that die while something they started is still pending: an alert waiting for its
// answer, and the read of a stored row.
TEST_F(RecordingSheetsTest, ASheetGoneWhileItsQuestionIsOpenChangesAndReportsNothing)
{
    QPointer<RecordSettingsSheet> sheet = new RecordSettingsSheet(false, true, { { "backup", false } }, collect());
    sheet->open(ui.page);
    sheet->handleTap("continuous");
    WMacAlertView* question = alert();
    ASSERT_NE(question, nullptr);
    // The alert outlives the sheet, so the click below runs the answer's path with no sheet to
    // apply it to.
    delete sheet.data();
    button(question, "Continue")->click();
    settle();
    EXPECT_TRUE(results.isEmpty());

    // A rough-notes sheet closed before its row was read writes nothing.
    auto* notes = new RoughNotesSheet(sheetsNotebook(11), nullptr, nullptr, nullptr, provider.get());
    delete notes;
    settle();
    // Writing even an empty text would leave a row for notebook 11.
    EXPECT_TRUE(roughRows(11).isEmpty());
}
