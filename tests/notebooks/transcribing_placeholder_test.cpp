// The transcribing placeholder's stages and estimate, and the progress bar's smoothing, on the
// kit's manual clock.
#include "data/catalog/app_message_keys.h"
#include "notebooks/content/progress_bar.h"
#include "notebooks/content/transcribing_placeholder.h"

#include "data/catalog/data_resources.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "support/wait.h"
#include "ui_kit/theme_fixture.h"
#include "ui_kit/widgets/w_text.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the event loop five times in a row, so that an event posted while another is handled still
// gets its turn before the next check.
void placeholderDrain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Builds the smallest audio source the placeholder can read. Without a status the payload is still
// there and just its `audio_status` is empty, which is a different case from having no source at
// all.
SourceModel stagedAudio(std::optional<qint64> status, std::optional<qint64> durationSeconds = std::nullopt)
{
    SourceModel source;
    source.id = 3;
    source.type = QStringLiteral("audio2");
    source.payload = SourceModel::Payload {};
    source.payload->audio_status = status;
    source.payload->duration = durationSeconds;
    return source;
}

// Puts the UI clock under the test's control, so timers driven by it move when a test calls
// `advance()` and no check depends on real waiting time.
class PlaceholderTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        AppTheme::instance().init(false);
        WUiClock::instance().setManual(true);
    }
    // Undoes the shared state before the base class does its own part. The day clock has to be
    // replaced here because a test may have installed a lambda that refers to one of its local
    // variables, which no longer exists by now.
    void TearDown() override
    {
        WUiClock::instance().setManual(false);
        WDayUtils::setClockForTesting({});
        dark.reset();
        ThemeTest::TearDown();
    }
    // Filled by the snapshot test when it turns to the dark theme, and held until `TearDown`, so
    // whatever a test draws after setting it is dark.
    std::unique_ptr<WThemeModeSwitcher> dark;
};

} // namespace

// A rise is played as steps of 0.02 that begin at the old value and stop short of the new one:
// from 0.20 to 0.30 the bar shows 0.20, 0.22, 0.24, 0.26 and 0.28.
TEST_F(PlaceholderTest, ARiseIsShownInSteps50MsApartAndAFallIsIgnored)
{
    ProgressBar bar(0.20);
    EXPECT_DOUBLE_EQ(bar.shownValue(), 0.20);
    bar.setValue(0.30);
    placeholderDrain();
    QList<double> shown { bar.shownValue() };
    // Four advances bring the bar from 0.20 to 0.28. The fifth shows that it then rests there and
    // does not jump to the target of 0.30.
    for (int i = 0; i < 5; ++i) {
        WUiClock::instance().advance(50);
        placeholderDrain();
        shown.append(bar.shownValue());
    }
    const QList<double> expected { 0.20, 0.22, 0.24, 0.26, 0.28, 0.28 };
    ASSERT_EQ(shown.size(), expected.size());
    // Compared with a tolerance, because sums of 0.02 are not exact in binary floating point.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(shown[i], expected[i], 1e-9) << i;

    // Falling, or staying, puts nothing in: the bar keeps what it shows.
    bar.setValue(0.5);
    // Twenty intervals are more than this rise needs: from 0.30 it takes nine further steps to
    // reach 0.48, the last one below 0.5.
    WUiClock::instance().advance(50 * 20);
    placeholderDrain();
    const double reached = bar.shownValue();
    EXPECT_NEAR(reached, 0.48, 1e-9);
    bar.setValue(0.4);
    bar.setValue(0.4);
    WUiClock::instance().advance(500);
    placeholderDrain();
    EXPECT_DOUBLE_EQ(bar.shownValue(), reached);

    // With equal ends even the start value is left out, although a rising range does include it.
    EXPECT_TRUE(ProgressBar::stepsBetween(0.3, 0.3).isEmpty());
    EXPECT_TRUE(ProgressBar::stepsBetween(0.3, 0.2).isEmpty());
    EXPECT_EQ(ProgressBar::stepsBetween(0.1, 0.15).size(), 3); // 0.10, 0.12, 0.14
}

// Turns the Latin-1 views into owned strings, so the result compares directly with the expected
// `QStringList`.
static QStringList keysOf(const QList<QLatin1StringView>& keys)
{
    QStringList list;
    for (const QLatin1StringView key : keys)
        list.append(key);
    return list;
}

// The seconds sit on the edges of the alternation for status 4: the pair at 4, the single line
// from 5 to 14, the pair again at 15. Status 3 already has the transcribing heading but keeps the
// uploading lines. Status 7, a missing status and a missing source all end at the refresh line.
TEST_F(PlaceholderTest, StagesAndTheAlternationThroughTheMinute)
{
    using P = TranscribingPlaceholder;
    const QStringList uploading { "details.source.uploading_1", "details.source.uploading_2" };
    const QStringList pair { "details.source.transcribing_1", "details.source.transcribing_2" };
    const QStringList single { "details.source.transcribing_3" };
    struct Case {
        std::optional<SourceModel> source;
        // The second within the minute, which matters for the cases with status 4.
        int second;
        QString heading;
        QStringList lines;
    };
    const QList<Case> cases = {
        { stagedAudio(1), 0, "details.source.compressing_dots", { "details.source.compressing_1", "details.source.compressing_2" } },
        { stagedAudio(2), 0, "details.source.uploading_dots", uploading },
        { stagedAudio(3), 0, "details.source.transcribing", uploading },
        { stagedAudio(4), 4, "details.source.transcribing", pair },
        { stagedAudio(4), 5, "details.source.transcribing", single },
        { stagedAudio(4), 14, "details.source.transcribing", single },
        { stagedAudio(4), 15, "details.source.transcribing", pair },
        { stagedAudio(4), 55, "details.source.transcribing", pair },
        { stagedAudio(7), 0, "details.source.transcribing", { "details.notebook.refresh_transcribe" } },
        { stagedAudio(std::nullopt), 0, "details.source.transcribing", { "details.notebook.refresh_transcribe" } },
        { std::nullopt, 0, "details.source.transcribing", { "details.notebook.refresh_transcribe" } },
    };
    for (const Case& c : cases) {
        // Names the failing row: -1 stands for a source without a status, -2 for no source or no
        // payload.
        SCOPED_TRACE(QStringLiteral("status %1 at second %2")
                         .arg(c.source && c.source->payload ? c.source->payload->audio_status.value_or(-1) : -2)
                         .arg(c.second)
                         .toStdString());
        const P::Lines lines = P::linesFor(c.source, c.second);
        EXPECT_EQ(lines.heading, c.heading);
        EXPECT_EQ(keysOf(lines.lines), c.lines);
    }

    // An upload that waits says so at any stage; whether it tries again by itself decides the
    // second line.
    for (const auto& [wait, last] : { std::pair(P::UploadWait::retrying, "details.source.waiting_to_upload_2"),
             std::pair(P::UploadWait::stopped, "details.source.waiting_to_upload_3") }) {
        // Status 2 would give the uploading heading by itself, so this shows that the wait takes
        // precedence over the stage.
        const P::Lines lines = P::linesFor(stagedAudio(2), 0, wait);
        EXPECT_EQ(lines.heading, QStringLiteral("details.source.waiting_to_upload"));
        EXPECT_EQ(keysOf(lines.lines),
            QStringList({ QStringLiteral("details.source.waiting_to_upload_1"), QString::fromLatin1(last) }));
        EXPECT_LT(lines.stage, 0) << "its own group, apart from every stage";
    }
    // Being in the uploading stage is not yet a wait.
    EXPECT_EQ(P::uploadWaitOf(stagedAudio(2)), P::UploadWait::none);

    EXPECT_EQ(P::estimatedMinutes(stagedAudio(4)), 1); // unknown length counts as 10 s
    // An hour of audio gives 3 minutes, the number that the snapshot test looks for in the English
    // text.
    EXPECT_EQ(P::estimatedMinutes(stagedAudio(4, 3600)), 3);
    // Two seconds of audio still count as a whole minute, so the text does not promise zero
    // minutes.
    EXPECT_EQ(P::estimatedMinutes(stagedAudio(4, 2)), 1);
    // Having no source is not treated like an unknown length: it gives 5 minutes instead of 1.
    EXPECT_EQ(P::estimatedMinutes(std::nullopt), 5);
    EXPECT_DOUBLE_EQ(P::progressOf(std::nullopt), 0.2);
}

// Two clocks are at work. The day clock decides which lines belong to the current second, and the
// UI clock fires the redraw, so the test has to move both.
TEST_F(PlaceholderTest, RedrawsEverySecondWhileShown)
{
    // 12:00:04 local time: the pair; a second later the single line.
    qint64 now = QDateTime(QDate(2026, 12, 15), QTime(12, 0, 4)).toMSecsSinceEpoch();
    // Captured by reference, so that raising `now` later changes what the placeholder reads.
    WDayUtils::setClockForTesting([&now] { return now; });
    TranscribingPlaceholder placeholder(stagedAudio(4), {});
    placeholder.resize(400, 400);
    placeholder.show();
    placeholderDrain();
    EXPECT_EQ(placeholder.shownLines().lines.size(), 2);
    // The time has to move before the UI clock does: the redraw reads it when it fires, and would
    // otherwise still find second 4 and keep the pair.
    now += 1000;
    WUiClock::instance().advance(1000);
    placeholderDrain();
    EXPECT_EQ(keysOf(placeholder.shownLines().lines), QStringList { "details.source.transcribing_3" });
    // A new stage from the store is read at once.
    placeholder.setSource(stagedAudio(2));
    // Neither clock has moved and no events were run since `setSource`, so the new heading must be
    // there when that call returns.
    EXPECT_EQ(placeholder.shownLines().heading, QStringLiteral("details.source.uploading_dots"));
}

TEST_F(PlaceholderTest, SnapshotsShowEveryLineWholeInTheCard)
{
    // The shipped English texts, whose long lines must wrap inside the card's width.
    initKitResources();
    initDataResources();
    // Waits for the locale change to finish, since the placeholders below are built with its
    // texts.
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    const qint64 now = QDateTime(QDate(2026, 12, 15), QTime(12, 0, 4)).toMSecsSinceEpoch();
    // Time stands still at second 4 here. That gives stage 4 its pair of lines, one of which is
    // looked up at the end of the loop.
    WDayUtils::setClockForTesting([now] { return now; });
    // Light has to come first, because the switcher made for the dark round stays in force until
    // `TearDown`.
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        for (const qint64 stage : { 1, 2, 3, 4 }) {
            SCOPED_TRACE(QStringLiteral("stage %1 %2").arg(stage).arg(isDark ? "dark" : "light").toStdString());
            SourceModel source = stagedAudio(stage, 3600);
            source.created_time = WDateTime::fromMillisecondsSinceEpoch(now - 120000);
            // The page lives for one round. The layout makes the placeholder its child, so both go
            // together at the end of the round.
            QWidget page;
            testsupport::fillThemeBackground(page);
            auto* layout = new QVBoxLayout(&page);
            auto* placeholder = new TranscribingPlaceholder(source, {});
            layout->addWidget(placeholder);
            // The checks below read widths, heights and drawn lines, so they follow the drawing at
            // the fixed size.
            testsupport::writeSnapshot(&page,
                QStringLiteral("transcribing_placeholder_%1_%2").arg(stage).arg(isDark ? "dark" : "light"), QSize(420, 420));

            // Each text is as tall as its wrapped lines, draws all of them and sits inside its parent.
            const QList<WText*> texts = placeholder->findChildren<WText*>();
            // A heading and two lines are due in each of the four stages at second 4. The check
            // also keeps the loop below from passing on an empty list.
            ASSERT_GE(texts.size(), 3);
            for (const WText* text : texts) {
                SCOPED_TRACE(text->text().toStdString());
                EXPECT_FALSE(text->text().contains(QLatin1Char('{'))) << "unfilled argument";
                // A greater height for the width it really has would mean that the last wrapped
                // lines are cut off.
                EXPECT_LE(text->heightForWidth(text->width()), text->height());
                EXPECT_FALSE(text->linesAt(text->width()).truncated);
                // Joined with spaces and simplified, the drawn lines must give back the whole text
                // wherever the breaks fell.
                EXPECT_EQ(text->drawnLines().join(QLatin1Char(' ')).simplified(), text->text().simplified());
                EXPECT_TRUE(text->parentWidget()->rect().contains(text->geometry()));
                // Fitting the direct parent is not enough, as that parent could itself stick out.
                // Mapping to the placeholder's coordinates checks the outer edge too.
                const QRect inPlaceholder(text->mapTo(placeholder, QPoint(0, 0)), text->size());
                EXPECT_TRUE(placeholder->rect().contains(inPlaceholder));
            }
            if (stage == 4) {
                // The reassurance that the work goes on wraps onto a second line rather than being cut.
                const QString leave = wTr(Msg::detailsSourceTranscribing2);
                const auto found
                    = std::find_if(texts.begin(), texts.end(), [&](WText* t) { return t->text() == leave; });
                // Stops the test before the iterator is dereferenced if no text matches.
                ASSERT_NE(found, texts.end());
                EXPECT_GE((*found)->drawnLines().size(), 2);
                EXPECT_EQ(wTrCount(Msg::detailsSourceTranscribing1, 3), QStringLiteral("This takes about 3 minutes."));
            }
        }
    }
    // The locale belongs to a shared instance, so the English texts are dropped again for the
    // tests that follow.
    WI18n::instance().resetForTesting();
}
