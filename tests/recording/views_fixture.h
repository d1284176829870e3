/*
 * Sets up one world in which tests of the recording views can record, navigate, store rows and
 * take pictures. The class inherits the recording fixture and holds the sheets fixture as a
 * member, so its SetUp and TearDown call that member's own by hand. The app's singletons then
 * point at objects this fixture owns, and they are valid only between the two calls. Tests usually
 * go through startRecording to reach the "record" state before they build a view.
 */
#pragma once

#include "../ui_kit/sheets_fixture.h"
#include "fake_transcriber.h"

#include "data/db/db_tables.h"
#include "kit/ui/w_alert_views.h"
#include "kit/db/w_db.h"
#include "recording/session/record_provider.h"
#include "kit/ui/w_navigator_utils.h"
#include "recording/media/w_waveform_extractor.h"
#include "support/offscreen.h"
#include "support/snapshot.h"

#include <QAbstractButton>
#include <QProcess>

#include <QLabel>

#include <functional>

namespace recordingtest {

// `start` is in whole seconds and also fills the millisecond field, so 3 gives start_ms 3000.
inline AudioTranscript viewsSegment(qint64 start, QString content, std::optional<QString> speaker = std::nullopt,
    std::optional<QString> translation = std::nullopt)
{
    AudioTranscript segment;
    segment.start = start;
    segment.start_ms = start * 1000;
    segment.content = std::move(content);
    segment.speaker = std::move(speaker);
    segment.translation = std::move(translation);
    return segment;
}

// The views' world: themes, English texts and a navigator (the sheets' fixture, held as a helper),
// over the recording fixture's fake recorder, preferences and manual clock, and a local database.
class RecordingViewsTest : public FakeTranscriberFixture {
protected:
    // The empty TestBody makes this test class concrete, so it can be a plain member; the using
    // lines make the inherited members public for the outer class.
    struct Ui : SheetsTest {
        void TestBody() override { }
        using SheetsTest::SetUp;
        using SheetsTest::TearDown;
        using SheetsTest::navigator;
        using SheetsTest::page;
        using SheetsTest::openNavigator;
        using SheetsTest::routeCount;
        using SheetsTest::tapBarrier;
        using SheetsTest::top;
        using SheetsTest::tap;
        using ControlsTest::darkMode;
    };

    void SetUp() override
    {
        // Both fixtures come before the mounts, which read the navigator and the provider.
        ui.SetUp();
        FakeTranscriberFixture::SetUp();
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
        WKeys::instance().mount(provider.get());
        WDb::setInstance(&db);
        testsupport::await(db.init(dir.filePath(QStringLiteral("w_zub.db")), dbTables()));
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse; the pointer goes first because `db` dies with this fixture.
        WDb::setInstance(nullptr);
        FakeTranscriberFixture::TearDown();
        ui.TearDown();
    }

    // Starts a recording and lets the recorder's first state event through.
    void startRecording()
    {
        RecordProvider::StartOptions o;
        o.id = QStringLiteral("12_34");
        o.path = dir.filePath(QStringLiteral("audios/34.m4a"));
        // A failed ASSERT returns from this helper only; the calling test runs on unless it checks
        // for fatal failures.
        ASSERT_TRUE(testsupport::await(provider->start(std::move(o))));
        settle();
        WUiClock::instance().advance(250);
        settle();
        ASSERT_EQ(provider->state(), QStringLiteral("record"));
    }

    // Writes `name`.light.png and `name`.dark.png of the view `make` builds in each mode.
    void snapshotBoth(const QString& name, const std::function<QWidget*()>& make, QSize size)
    {
        for (const bool dark : { false, true }) {
            // Declared before `view`, so the view is destroyed while its mode is still in force.
            // `make` runs after the switch and builds a new widget for each mode.
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
            std::unique_ptr<QWidget> view(make());
            view->setAutoFillBackground(true);
            QPalette palette = view->palette();
            palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
            view->setPalette(palette);
            const QImage image = testsupport::writeSnapshot(view.get(), name + (dark ? ".dark" : ".light"), size);
            EXPECT_FALSE(image.isNull()) << name.toStdString();
        }
    }

    static void tap(QWidget* view, std::optional<QPoint> at = std::nullopt) { Ui::tap(view, at); }

    // The alert's button that reads `text`, or null.
    template <class Alert> static QAbstractButton* alertButton(Alert* view, const QString& text)
    {
        for (QAbstractButton* b : view->buttons()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    Ui ui;
    WDb db;
};

} // namespace recordingtest
