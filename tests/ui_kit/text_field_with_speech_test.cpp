// Dictation: SttUtils over a fake speech service, and the fields built on TextFieldWithSpeech.
#include "controls_fixture.h"

#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_navigator.h"
#include "kit/w_exception.h"
#include "platform/fake/w_fake_speech_recognition.h"
#include "support/manual_clock.h"
#include "support/pixels.h"
#include "support/wait.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/speech/stt_utils.h"
#include "ui_kit/speech/text_field_with_speech.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using testsupport::await;

namespace {

using Json = nlohmann::ordered_json;

class SpeechFieldTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
        await(WStorageUtils::init());
        SttUtils::instance().resetForTest();
        speech = std::make_shared<WFakeSpeechRecognition>();
        WSpeechRecognition::setInstance(speech);
    }
    void TearDown() override
    {
        WSpeechRecognition::setInstance(nullptr);
        SttUtils::instance().resetForTest();
        WStorageUtils::resetForTests();
        ControlsTest::TearDown();
    }

    // The events of one run, collected as "type:text".
    struct Collected {
        QStringList events;
    };
    std::shared_ptr<Collected> collect(WStream<Json> stream)
    {
        auto collected = std::make_shared<Collected>();
        subscriptions.push_back(stream.listen([collected](const Json& e) {
            const std::string text
                = e.contains("data") ? e["data"].get<std::string>() : e["message"].get<std::string>();
            collected->events.append(QString::fromStdString(e["type"].get<std::string>() + ":" + text));
        }));
        return collected;
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    testsupport::ManualClock clock;
    std::shared_ptr<WFakeSpeechRecognition> speech;
    std::vector<WStream<Json>::Subscription> subscriptions;
};

TEST_F(SpeechFieldTest, ARunTurnsResultsAndStatusesIntoEventsOnce)
{
    const auto run = collect(await(SttUtils::instance().start()));
    speech->sendStatus(QStringLiteral("listening"));
    speech->sendResult(QStringLiteral("hello"));
    speech->sendResult(QStringLiteral("hello world"), true);
    speech->sendStatus(QStringLiteral("done"));
    EXPECT_EQ(run->events, (QStringList { "start:", "data:hello", "data:hello world", "done:hello world" }));
    EXPECT_EQ(speech->lastOptions.pauseForMs, 5000);
    EXPECT_TRUE(speech->lastOptions.partialResults);
    EXPECT_FALSE(speech->lastOptions.onDevice);
    EXPECT_EQ(speech->lastOptions.listenMode, QStringLiteral("dictation"));

    // A status "done" without a final result carries the words so far; an error stops the service.
    const auto second = collect(await(SttUtils::instance().start()));
    speech->sendResult(QStringLiteral("so far"));
    speech->sendStatus(QStringLiteral("done"));
    speech->sendError(QStringLiteral("error_network"));
    settle();
    EXPECT_EQ(second->events, (QStringList { "start:", "data:so far", "done:so far", "error:error_network" }));
    EXPECT_EQ(speech->calls.last(), QStringLiteral("stop"));
}

TEST_F(SpeechFieldTest, NoRecogniserTurnsDictationOffForGood)
{
    speech->initializeError = QStringLiteral("recognizerNotAvailable");
    EXPECT_TRUE(SttUtils::instance().available());
    EXPECT_THROW(await(SttUtils::instance().start()), WException);
    EXPECT_FALSE(SttUtils::instance().available());
    settle();
    // After a restart the stored "stt_ok" keeps the microphone away.
    SttUtils::instance().resetForTest();
    EXPECT_FALSE(SttUtils::instance().available());
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("stt_ok")), false);
    TSearch search({});
    showOffscreen(&search);
    EXPECT_EQ(search.micButton(), nullptr);

    // A service that cannot be readied fails with the translated message, and changes nothing.
    WStorageUtils::resetForTests(dir.filePath(QStringLiteral("other.json")));
    await(WStorageUtils::init());
    SttUtils::instance().resetForTest();
    speech->initializeError.reset();
    speech->initializeResult = false;
    EXPECT_THROW(await(SttUtils::instance().start()), WException);
    EXPECT_TRUE(SttUtils::instance().available());
}

TEST_F(SpeechFieldTest, PermissionIsAskedForOnlyWhenNotGranted)
{
    EXPECT_TRUE(await(SttUtils::instance().requestPermission()));
    EXPECT_EQ(speech->calls, QStringList { "hasPermission" });
    speech->permission = false;
    speech->calls.clear();
    EXPECT_TRUE(await(SttUtils::instance().requestPermission()));
    EXPECT_EQ(speech->calls, (QStringList { "hasPermission", "initialize", "stop" }));
    speech->initializeResult = false;
    EXPECT_FALSE(await(SttUtils::instance().requestPermission()));
}

TEST_F(SpeechFieldTest, TheSearchMicrophoneShowsOnlyWhileTheFieldIsEmpty)
{
    TSearch search({});
    search.resize(240, 36);
    showOffscreen(&search);
    ASSERT_NE(search.micButton(), nullptr);
    search.field()->setText(QStringLiteral("notes"));
    EXPECT_EQ(search.micButton(), nullptr);
    search.field()->clear();
    EXPECT_NE(search.micButton(), nullptr);
}

TEST_F(SpeechFieldTest, DictationReplacesTheTextAndStopsAtTheWordLimit)
{
    QString done;
    TextFieldWithSpeech field({ .maxLines = 4, .onSpeechDone = [&](const QString& t) { done = t; }, .wordLimit = 20 });
    field.resize(300, 80);
    showOffscreen(&field);
    field.setText(QStringLiteral("typed"));
    field._handleStartStt();
    settle();
    ASSERT_TRUE(field.isDictating());
    ASSERT_NE(field.indicator(), nullptr);
    QStringList words;
    for (int i = 1; i <= 20; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    speech->sendResult(words.join(QLatin1Char(' ')));
    EXPECT_EQ(field.text(), words.join(QLatin1Char(' ')));
    EXPECT_FALSE(speech->calls.contains(QStringLiteral("stop")));
    words.append(QStringLiteral("w21"));
    speech->sendResult(words.join(QLatin1Char(' ')));
    settle();
    EXPECT_TRUE(speech->calls.contains(QStringLiteral("stop"))) << "the 21st word stops dictation";
    EXPECT_EQ(field.indicator(), nullptr);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(field.isDictating());
    EXPECT_EQ(field.text(), words.join(QLatin1Char(' '))) << "the text keeps every recognised word";
    EXPECT_TRUE(done.isEmpty());
}

TEST_F(SpeechFieldTest, DictationStopsAfterItsTimeoutAndAtTheEnd)
{
    QString done;
    TextFieldWithSpeech field({ .onSpeechDone = [&](const QString& t) { done = t; } });
    showOffscreen(&field);
    field._handleStartStt();
    settle();
    speech->sendResult(QStringLiteral("still talking"));
    clock.advance(std::chrono::milliseconds(7999));
    EXPECT_FALSE(speech->calls.contains(QStringLiteral("stop")));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(speech->calls.contains(QStringLiteral("stop")));
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(field.isDictating());
    EXPECT_EQ(field.text(), QStringLiteral("still talking"));

    // A run that ends on its own: onSpeechDone with the text, then a stop on the next tick.
    speech->calls.clear();
    field._handleStartStt();
    settle();
    speech->sendResult(QStringLiteral("all said"), true);
    EXPECT_EQ(done, QStringLiteral("all said"));
    clock.advance(std::chrono::milliseconds(16));
    EXPECT_TRUE(speech->calls.contains(QStringLiteral("stop")));
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(field.isDictating());
}

TEST_F(SpeechFieldTest, TypingStopsDictationBeforeOnChangedHearsOfIt)
{
    bool stoppedFirst = false;
    int changes = 0;
    TextFieldWithSpeech field({ .onChanged = [&](const QString&) {
        ++changes;
        stoppedFirst = speech->calls.contains(QStringLiteral("stop"));
    } });
    showOffscreen(&field);
    field._handleStartStt();
    settle();
    speech->sendResult(QStringLiteral("spoken"));
    EXPECT_EQ(changes, 0) << "dictation's writes are not edits";
    QTest::keyClick(field.fieldWidget(), Qt::Key_A);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(stoppedFirst);
}

TEST_F(SpeechFieldTest, RefusedPermissionOffersTheSettings)
{
    WNavigator::setAnimationsEnabled(false);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* field = new TextFieldWithSpeech({});
    layout->addWidget(field);
    WNavigator navigator(content);
    navigator.resize(600, 400);
    showOffscreen(&navigator);
    speech->permission = false;
    speech->initializeResult = false;
    field->_handleStartStt();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return navigator.currentRoute() && qobject_cast<WMacAlertView*>(navigator.currentRoute()->view()); },
        5000));
    EXPECT_FALSE(field->isDictating());
    EXPECT_FALSE(speech->calls.contains(QStringLiteral("listen")));
}

TEST_F(SpeechFieldTest, TheIndicatorGoesAboveAFieldLowInTheWindowAndOverOneHighUp)
{
    // 26-pixel pill in a 1000-pixel window: the boundary is a bottom edge at 361.
    EXPECT_EQ(TextFieldWithSpeech::indicatorTop(100, 140, 1000, 26), 138);
    EXPECT_EQ(TextFieldWithSpeech::indicatorTop(321, 361, 1000, 26), 359);
    EXPECT_EQ(TextFieldWithSpeech::indicatorTop(322, 362, 1000, 26), 300);
    EXPECT_EQ(TextFieldWithSpeech::indicatorTop(10, 600, 1000, 26), 2);

    for (const bool low : { false, true }) {
        QWidget window;
        window.resize(400, 600);
        auto* field = new TextFieldWithSpeech({ .backgroundColor = myColorTheme().neutral4 }, &window);
        field->setGeometry(20, low ? 500 : 40, 300, 36);
        showOffscreen(&window);
        field->_handleStartStt();
        settle();
        ASSERT_NE(field->indicator(), nullptr);
        const QRect pill = field->indicator()->geometry();
        EXPECT_EQ(pill.left(), 20);
        if (low)
            EXPECT_EQ(pill.top(), 500 - pill.height() + 4);
        else
            EXPECT_EQ(pill.top(), 40 + 36 - 2);
    }
}

TEST_F(SpeechFieldTest, Snapshots)
{
    useEnglishTexts();
    snapshotBoth(
        QStringLiteral("speech_search_field"),
        [] {
            auto* host = new QWidget;
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(16, 16, 16, 16);
            auto* search = new TSearch({ .prefix = new WIcon(QStringLiteral("magnifyingglass")) });
            layout->addWidget(search);
            auto* filled = new TSearch({ .prefix = new WIcon(QStringLiteral("magnifyingglass")) });
            filled->field()->setText(QStringLiteral("weekly review"));
            layout->addWidget(filled);
            return host;
        },
        QSize(300, 110));

    for (const bool low : { false, true }) {
        for (const bool dark : { false, true }) {
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
            QWidget window;
            window.resize(320, 240);
            testsupport::fillThemeBackground(window);
            auto* field = new TSearch({ .prefix = new WIcon(QStringLiteral("magnifyingglass")) }, &window);
            field->setGeometry(16, low ? 180 : 20, 288, 36);
            showOffscreen(&window);
            field->_handleStartStt();
            settle();
            ASSERT_NE(field->indicator(), nullptr);
            EXPECT_EQ(field->indicator()->geometry().top() < field->geometry().top(), low);
            const QImage image = testsupport::writeSnapshot(
                &window, QStringLiteral("speech_indicator_%1.%2").arg(low ? "above" : "over", dark ? "dark" : "light"));
            EXPECT_FALSE(image.isNull());
            field->_handleStopStt();
            clock.advance(std::chrono::milliseconds(200));
        }
    }
}

} // namespace
