// The upload audio sheet: the file panel it opens by itself, the duration limit, the file label,
// translation and speaker switches, the confirm button and what it answers.
#include "audio_sources_fixture.h"

#include "data/catalog/language_data.h"
#include "kit/store/w_storage_utils.h"
#include "recording/views/record_settings_sheets.h"
#include "recording/views/w_settings_item.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>

using namespace sourcestest;

namespace {

// Opens the sheet on the fixture's page and drives it through its rows, with the picker's answer
// and the measured duration chosen by each test. Because open() fills the sheet member, it has to
// run before pick() or translationRow().
class UploadAudioSheetTest : public AudioSourcesTest {
protected:
    void SetUp() override
    {
        AudioSourcesTest::SetUp();
        start();
        // Files count as 60 s long unless a test says otherwise, far below the default limit of
        // 10800 s.
        probeAs(60);
    }

    // Opens the sheet over the page; the outcome completes when it closes.
    std::shared_ptr<testsupport::TaskOutcome<std::optional<QVariantMap>>> open(QVariantMap form, qint64 limit = 10800)
    {
        auto outcome = testsupport::watch(UploadAudioSheet::show(ui.page, limit, std::move(form)));
        settle();
        sheet = ui.top<UploadAudioSheet>();
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // the outcome; a missing sheet is only recorded here and the test goes on.
        EXPECT_NE(sheet, nullptr);
        return outcome;
    }

    // Picks `file` through the file row and lets the choice finish.
    void pick(const QString& file)
    {
        picker->file = file;
        // The count is taken before the tap, so an earlier pick cannot satisfy the wait. Waiting
        // for the loading overlay to go as well makes sure the chosen file has been dealt with,
        // whether it was taken or refused.
        const int before = picker->calls;
        ui.tap(sheet->fileRow());
        EXPECT_TRUE(tickUntil([&] { return picker->calls > before && !WLoadingUtils::isShowing(); }));
        settle();
    }

    static QString labelOf(QWidget* row)
    {
        // Takes the first kit text in child order, so it depends on the label being created before
        // any other text in the row.
        const QList<WText*> texts = row->findChildren<WText*>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    }


    // Returns null when the row is not there, which the tests use to check that it is hidden. They
    // look the row up again after each change instead of keeping a pointer to it.
    WSettingsItem* translationRow(const QString& id) const
    {
        for (WSettingsItem* row : sheet->translationSection()->rows()) {
            if (row->data().id == id)
                return row;
        }
        return nullptr;
    }

    // Becomes null by itself when the sheet is deleted, so it cannot dangle after the sheet
    // closes.
    QPointer<UploadAudioSheet> sheet;
};

} // namespace

TEST_F(UploadAudioSheetTest, TheFilePanelOpensByItselfOnlyWithoutAFile)
{
    for (const bool withFile : { true, false }) {
        // Both passes share one picker, so its count starts again at 0. The empty file stands for
        // a panel that is closed without a choice.
        picker->calls = 0;
        picker->file = std::nullopt;
        QVariantMap form { { "lang", "en-US" } };
        if (withFile)
            form.insert("file", path("talk.mp3"));
        auto outcome = open(form);
        // The wait starts after the first frame.
        overlayRoot->repaint();
        settle();
        // Stops one millisecond short of the delay and then takes the last one, which pins the
        // exact moment at which the panel opens. The manual clock makes this independent of real
        // time.
        WUiClock::instance().advance(UploadAudioSheet::kAutoPickDelayMs - 1);
        EXPECT_EQ(picker->calls, 0) << withFile;
        WUiClock::instance().advance(1);
        settle();
        // A form that already holds a file must not open the panel, even after the full delay.
        EXPECT_EQ(picker->calls, withFile ? 0 : 1) << withFile;
        if (!withFile) {
            // Nothing picked: the overlay goes, the form stays and nothing is reported.
            EXPECT_TRUE(tickUntil([] { return !WLoadingUtils::isShowing(); }));
            EXPECT_FALSE(sheet->formData().contains("file"));
            EXPECT_TRUE(picker->fileExtensions.contains("mp4") && picker->fileExtensions.contains("m4a"));
        }
        // Closing the sheet without a value completes the task with an empty answer, which is
        // different from a task that has not finished.
        WNavigatorUtils::safePop(ui.page);
        ASSERT_TRUE(tickUntil([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->value->has_value()) << "dismissed: no answer";
    }
}

TEST_F(UploadAudioSheetTest, DurationsUpToFiveSecondsOverTheLimitAreAccepted)
{
    auto outcome = open({ { "lang", "en-US" } });
    // The limit is 10800 s and 5 s of tolerance are allowed, so 10805 is the last accepted
    // duration and 10806 the first refused one.
    probeAs(10805);
    pick(path("long.mp3"));
    EXPECT_EQ(sheet->formData().value("file"), path("long.mp3"));
    EXPECT_EQ(alert(), nullptr);

    probeAs(10806);
    pick(path("longer.mp3"));
    ASSERT_TRUE(tickUntil([&] { return alert() != nullptr; }));
    QWidget* warning = alert();
    // The message gives the limit itself, 10800 / 60 = 180 minutes, without the tolerance.
    EXPECT_TRUE(allText(warning).contains("180 minutes")) << allText(warning).toStdString();
    EXPECT_EQ(alertButtons(warning), QStringList { "Confirm" }) << "no cancel button";
    // A refusal keeps the earlier choice instead of clearing it.
    EXPECT_EQ(sheet->formData().value("file"), path("long.mp3")) << "the refused file is not taken";
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

TEST_F(UploadAudioSheetTest, LongFileNamesShowTheirEnd)
{
    // Names of up to 28 characters are shown whole. A longer one keeps its last 28 behind "...",
    // so the 29-character name loses only its "X" and the extension stays visible.
    const QString name28 = QStringLiteral("abcdefghijklmnopqrstuv12.mp3");
    const QString name29 = QStringLiteral("Xabcdefghijklmnopqrstuv12.mp3");
    ASSERT_EQ(name28.size(), 28);
    EXPECT_EQ(UploadAudioSheet::shortenAudioLabel(name28), name28);
    EXPECT_EQ(UploadAudioSheet::shortenAudioLabel(name29), "..." + name28);

    auto outcome = open({ { "lang", "en-US" } });
    EXPECT_EQ(labelOf(sheet->fileRow()), "Select a file");
    // The picker gives a full path, but the label is made from the file name alone.
    pick(path(name29));
    EXPECT_EQ(labelOf(sheet->fileRow()), "..." + name28);
}

TEST_F(UploadAudioSheetTest, TranslationTakesTheLastPickedLanguage)
{
    const LanguageData& languages = LanguageData::instance();
    const auto nameOf = [&](const QString& id) {
        for (const CatalogOption& option : languages.languages())
            if (option.id == id)
                return option.name;
        return QString();
    };

    // The remembered language differs from the one in the form, so the check after switching on
    // shows which of the two wins.
    await(WStorageUtils::putString("sp_last_trans_lang", "de-DE"));
    auto outcome = open({ { "lang", "en-US" }, { "translated_lang", "en-US" } });
    EXPECT_EQ(translationRow("translated_lang"), nullptr) << "hidden while off";
    // Switching translation on replaces en-US in the form with the remembered de-DE and brings up
    // the row for the target language.
    ui.tap(translationRow("translatable")->toggle());
    settle();
    EXPECT_EQ(sheet->formData().value("translatable"), true);
    EXPECT_EQ(sheet->formData().value("translated_lang"), "de-DE");
    ASSERT_NE(translationRow("translated_lang"), nullptr);
    EXPECT_EQ(translationRow("translated_lang")->valueText()->text(), nameOf("de-DE"));

    // Off and on again with nothing stored: the target stays.
    ui.tap(translationRow("translatable")->toggle());
    settle();
    EXPECT_EQ(translationRow("translated_lang"), nullptr);
    // With nothing remembered, switching on again has no replacement to offer, so the form's own
    // value must have survived being switched off.
    await(WStorageUtils::remove("sp_last_trans_lang"));
    ui.tap(translationRow("translatable")->toggle());
    settle();
    EXPECT_EQ(sheet->formData().value("translated_lang"), "de-DE");

    // Picking a target remembers it; the row shows its name without "(US)".
    spawn(sheet->handleTapTranslation("translated_lang"), "test");
    settle();
    // Makes sure the language choice is open on top of the sheet; otherwise the pop below would
    // close the sheet itself.
    ASSERT_GE(ui.routeCount(), 3);
    // Popping with a value plays the part of choosing a language. The handler then continues
    // asynchronously, hence the wait for the form to change.
    WNavigatorUtils::safePop(ui.navigator.get(), QVariant(QStringLiteral("en-US")));
    ASSERT_TRUE(tickUntil([&] { return sheet->formData().value("translated_lang") == "en-US"; }));
    settle();
    EXPECT_EQ(WStorageUtils::getString("sp_last_trans_lang"), "en-US");
    EXPECT_EQ(translationRow("translated_lang")->valueText()->text(), RecordSettingsSheetBase::languageName(QString("en-US")));
}

TEST_F(UploadAudioSheetTest, ConfirmWaitsForAFileAndAnswersTheTouchedKeys)
{
    auto outcome = open({ { "lang", "ja-JP" } });
    EXPECT_EQ(labelOf(sheet->languageRow()), [] {
        for (const CatalogOption& option : LanguageData::instance().transcriptLanguages())
            if (option.id == "ja-JP")
                return option.name;
        return QString();
    }());
    EXPECT_FALSE(sheet->isValid());
    // Calls the handler directly, so the check for a file is tested in the handler itself and not
    // only through the state of the button.
    sheet->handleConfirm();
    settle();
    EXPECT_FALSE(outcome->done) << "no file: confirm does nothing";

    pick(path("talk.m4a"));
    EXPECT_TRUE(sheet->isValid());
    ui.tap(sheet->speakerSection()->rows().first()->toggle());
    settle();
    ui.tap(sheet->frame()->button());
    ASSERT_TRUE(tickUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value->has_value());
    // The outer value is the finished task's result and the inner one the sheet's answer, which is
    // empty after a dismissal; hence two dereferences.
    const QVariantMap answer = **outcome->value;
    // Only the language given at the start, the picked file and the switch that was tapped are
    // answered. The translation keys are absent because nobody touched them, so a caller must not
    // expect them. QVariantMap sorts its keys, which makes the order here fixed.
    EXPECT_EQ(answer.keys(), (QStringList { "file", "lang", "show_speaker_label" }));
    EXPECT_EQ(answer.value("file"), path("talk.m4a"));
    EXPECT_EQ(answer.value("lang"), "ja-JP");
    EXPECT_EQ(answer.value("show_speaker_label"), true);
}

TEST_F(UploadAudioSheetTest, TheHintNamesTheLimitInMinutes)
{
    auto outcome = open({ { "lang", "en-US" } });
    EXPECT_TRUE(sheet->hintView()->text().contains("180")) << sheet->hintView()->text().toStdString();
    // Without a language the interface language's default is shown.
    UploadAudioSheet bare(10800, {});
    EXPECT_EQ(bare.languageId(), "en-US");
    // A language id that the catalogue does not know gives the fallback language instead of an
    // empty choice.
    EXPECT_EQ(UploadAudioSheet(10800, { { "lang", "xx-XX" } }).languageId(), LanguageData::instance().fallbackLanguage().id);
}

TEST_F(UploadAudioSheetTest, Snapshots)
{
    // The sheet is made by a function rather than passed in, so that each picture can start from a
    // fresh one.
    snapshotBoth("upload_audio_sheet", [] { return new UploadAudioSheet(10800, { { "lang", "en-US" } }); }, QSize(420, 600));
    snapshotBoth("upload_audio_sheet_with_file",
        [this] {
            // Fills in every option at once. The file name has 51 characters, well over the 28
            // that fit, so the shortened label is pictured too, and the greater height leaves room
            // for the extra translation row.
            return new UploadAudioSheet(10800,
                { { "lang", "de-DE" }, { "file", path("A long recording of the weekly planning meeting.m4a") },
                    { "translatable", true }, { "translated_lang", "en-US" }, { "show_speaker_label", true } });
        },
        QSize(420, 660));
}
