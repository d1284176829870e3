// Dictation: SttUtils over a fake speech service, and the fields built on TextFieldWithSpeech.
#include "controls_fixture.h"

#include "kit/store/w_storage_utils.h"
#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "kit/ui/w_navigator.h"
#include "kit/w_exception.h"
#include "platform/fake/w_fake_speech_recognition.h"
#include "support/manual_clock.h"
#include "support/pixels.h"
#include "support/wait.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/speech/stt_utils.h"
#include "ui_kit/speech/text_field_with_speech.h"
#include "ui_kit/widgets/w_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using testsupport::await;

namespace {

using Json = nlohmann::ordered_json;

// Shared setup for the dictation tests: a scripted speech service, a preferences file in a
// temporary directory and a clock moved by hand. A test plays the service by calling sendResult,
// sendStatus and sendError on the fake, and reads back what was asked of it from its list of
// calls. Steps that depend on posted events need settle(), and steps that depend on elapsed time
// need clock.advance().
class SpeechFieldTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The preferences must be pointed at the temporary file before init() opens them. The
        // tests read the stored "stt_ok" flag from here, so each one has to begin without a value
        // left by another.
        WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
        await(WStorageUtils::init());
        SttUtils::instance().resetForTest();
        speech = std::make_shared<WFakeSpeechRecognition>();
        // The fixture keeps its own pointer to the object it installs, so a test scripts the very
        // service that SttUtils talks to.
        WSpeechRecognition::setInstance(speech);
    }
    void TearDown() override
    {
        // The fake is detached before SttUtils and the storage are reset, so the shared instances
        // do not carry this test's service or flag into the next one.
        WSpeechRecognition::setInstance(nullptr);
        SttUtils::instance().resetForTest();
        WStorageUtils::resetForTests();
        ControlsTest::TearDown();
    }

    // The events of one run, collected as "type:text".
    struct Collected {
        QStringList events;
    };
    // Listens to one run and returns the growing list. The callback holds a share of the list, so
    // both the test and the stream can use it after this function returns. An event must carry its
    // text as a string under "data" or, failing that, under "message": an error with the message
    // "error_network" becomes "error:error_network".
    std::shared_ptr<Collected> collect(WStream<Json> stream)
    {
        auto collected = std::make_shared<Collected>();
        // The subscription is stored in the fixture because a local one would be gone on return,
        // before the test sends its results.
        subscriptions.push_back(stream.listen([collected](const Json& e) {
            const std::string text
                = e.contains("data") ? e["data"].get<std::string>() : e["message"].get<std::string>();
            collected->events.append(QString::fromStdString(e["type"].get<std::string>() + ":" + text));
        }));
        return collected;
    }

    // Runs the event loop several times because handling one event may post another, as chained
    // asynchronous steps do. It moves no time on the manual clock, so it does not stand in for
    // clock.advance().
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    testsupport::ManualClock clock;
    std::shared_ptr<WFakeSpeechRecognition> speech;
    // Declared last and so destroyed first: the listeners go before the speech service and the
    // clock they may depend on.
    std::vector<WStream<Json>::Subscription> subscriptions;
};

TEST_F(SpeechFieldTest, ARunTurnsResultsAndStatusesIntoEventsOnce)
{
    // Listening begins after start() has finished, yet the expected list opens with "start:", so
    // the stream has to hand that first event to a late listener.
    const auto run = collect(await(SttUtils::instance().start()));
    speech->sendStatus(QStringLiteral("listening"));
    speech->sendResult(QStringLiteral("hello"));
    speech->sendResult(QStringLiteral("hello world"), true);
    speech->sendStatus(QStringLiteral("done"));
    // Four calls to the fake give three events after "start:". The status "listening" adds none,
    // and the final result and the status "done" together give a single "done:hello world".
    EXPECT_EQ(run->events, (QStringList { "start:", "data:hello", "data:hello world", "done:hello world" }));
    EXPECT_EQ(speech->lastOptions.pauseForMs, 5000);
    EXPECT_TRUE(speech->lastOptions.partialResults);
    EXPECT_FALSE(speech->lastOptions.onDevice);
    EXPECT_EQ(speech->lastOptions.listenMode, QStringLiteral("dictation"));

    // A status "done" without a final result carries the words so far; an error stops the service.
    const auto second = collect(await(SttUtils::instance().start()));
    speech->sendResult(QStringLiteral("so far"));
    speech->sendStatus(QStringLiteral("done"));
    // This error comes after the run has already reported "done", and it still reaches the
    // listener. The stop it causes is checked after settle(), as the last call the service
    // received.
    speech->sendError(QStringLiteral("error_network"));
    settle();
    EXPECT_EQ(second->events, (QStringList { "start:", "data:so far", "done:so far", "error:error_network" }));
    EXPECT_EQ(speech->calls.last(), QStringLiteral("stop"));
}

// No recogniser (no speech model): a tap on the microphone says why, the microphone goes, and the
// next start asks the service again, so a model installed since brings dictation back.
TEST_F(SpeechFieldTest, NoRecogniserSaysWhyAndTheNextStartChecksAgain)
{
    speech->initializeError = QStringLiteral("recognizerNotAvailable");
    // Nothing has asked the service yet, so dictation still counts as available. That is what
    // gives the first field a microphone, although the start is set up to fail.
    EXPECT_TRUE(SttUtils::instance().available());
    TSearch first({});
    showOffscreen(&first);
    ASSERT_NE(first.micButton(), nullptr);
    // Clears the shared overlay first, so the request read below can come only from this attempt.
    WLoadingUtils::dismiss();
    first._handleStartStt();
    settle();
    const std::optional<WOverlayRequest> told = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->kind, WOverlayRequest::Kind::toast);
    EXPECT_EQ(told->text, wTr(Msg::utilsSttSpeechModelMissing));
    EXPECT_FALSE(SttUtils::instance().available());
    // The field was already on screen when the start failed. Its microphone has to go without the
    // field being built again.
    EXPECT_EQ(first.micButton(), nullptr);
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("stt_ok")), false);
    WLoadingUtils::dismiss();

    // The next start, the model still missing: the service is asked, the microphone stays away.
    SttUtils::instance().resetForTest();
    // The list is emptied so that the "locales" found below must come from this start and not from
    // the failed attempt above.
    speech->calls.clear();
    // The first question after the reset answers from the stored flag at once and sets off the
    // check with the service. settle() lets that check finish, and the second question shows that
    // its result was the same.
    EXPECT_FALSE(SttUtils::instance().available());
    settle();
    EXPECT_TRUE(speech->calls.contains(QStringLiteral("locales")));
    EXPECT_FALSE(SttUtils::instance().available());
    TSearch still({});
    showOffscreen(&still);
    EXPECT_EQ(still.micButton(), nullptr);

    // The start after, the model installed: dictation is back, also in a field already shown.
    SttUtils::instance().resetForTest();
    // The fake describes an installed model by two things together: a locale in the list and no
    // error from initialize.
    speech->localeList = { { QStringLiteral("en-US"), QStringLiteral("en-US") } };
    speech->initializeError.reset();
    TSearch back({});
    showOffscreen(&back);
    settle();
    EXPECT_TRUE(SttUtils::instance().available());
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("stt_ok")), true);
    EXPECT_NE(back.micButton(), nullptr);

    // A service that cannot be readied fails with the translated message, and changes nothing.
    speech->initializeResult = false;
    // await() rethrows what the start failed with. The explicit failure after it is needed because
    // a start that succeeded would otherwise slip through without reaching the check in the
    // handler.
    try {
        await(SttUtils::instance().start());
        ADD_FAILURE() << "no failure";
    } catch (const WException& error) {
        EXPECT_EQ(error.message, wTr(Msg::utilsSttSttIsNotAvailable));
    }
    EXPECT_TRUE(SttUtils::instance().available());
}

// Within one run: while the model is missing the microphone stays away; once it is in place, the
// moment a microphone would show brings it back, without a restart.
TEST_F(SpeechFieldTest, AModelInstalledWhileTheAppRunsBringsTheMicrophoneBack)
{
    TSearch search({});
    showOffscreen(&search);
    // A second window gives the activation somewhere to go, so that the search field's window can
    // lose it and get it back.
    QWidget elsewhere;
    showOffscreen(&elsewhere);
    // Goes through a real failing start instead of setting a flag, so the microphone disappears by
    // the same path as for a user. The toast it raises is dismissed to keep it out of the next
    // step.
    const auto removeModel = [&] {
        speech->localeList.clear();
        speech->initializeError = QStringLiteral("recognizerNotAvailable");
        search._handleStartStt();
        settle();
        WLoadingUtils::dismiss();
    };
    // Changes the service alone. Nothing tells SttUtils or the field, so they have to find out by
    // asking again at one of the moments below.
    const auto installModel = [&] {
        speech->localeList = { { QStringLiteral("en-US"), QStringLiteral("en-US") } };
        speech->initializeError.reset();
    };
    // The occasions on which a microphone would show. Each is tried twice, first with the model
    // missing and then with it installed.
    const struct {
        const char* moment;
        std::function<void()> happen;
    } moments[] = {
        { "the field is emptied",
            [&] {
                // The field is empty already, so it needs some text first; clearing an empty field
                // would change nothing and give no occasion to ask.
                search.field()->setText(QStringLiteral("notes"));
                search.field()->clear();
            } },
        { "the field shows again",
            [&] {
                search.hide();
                search.show();
            } },
        { "its window comes back to the front",
            [&] {
                // The other window has to become active first, because activating a window that is
                // already active brings no change.
                QApplication::setActiveWindow(&elsewhere);
                QApplication::setActiveWindow(&search);
            } },
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        // The pass before left the model installed, so every pass removes it again. This keeps one
        // moment from profiting from the check made by another.
        removeModel();
        ASSERT_FALSE(SttUtils::instance().available());
        ASSERT_EQ(search.micButton(), nullptr);
        // Asked again while still missing: nothing changes.
        m.happen();
        settle();
        EXPECT_EQ(search.micButton(), nullptr);

        installModel();
        m.happen();
        settle();
        EXPECT_TRUE(SttUtils::instance().available());
        EXPECT_NE(search.micButton(), nullptr);
        EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("stt_ok")), true);
    }
}

// The caret ends after the dictated words, in a one-line field and in a multi-line one.
TEST_F(SpeechFieldTest, TheCaretEndsAfterTheDictatedText)
{
    // One line is edited in a QLineEdit and several lines in a QPlainTextEdit. Each keeps its
    // caret in its own way, so both are covered.
    for (const int maxLines : { 1, 4 }) {
        SCOPED_TRACE(maxLines);
        TextFieldWithSpeech field({ .maxLines = maxLines });
        field.resize(300, 80);
        showOffscreen(&field);
        field._handleStartStt();
        settle();
        ASSERT_TRUE(field.isDictating());
        const QString words = QStringLiteral("take the minutes");
        speech->sendResult(QStringLiteral("take"));
        // A later result replaces the earlier one instead of following it. The caret must
        // therefore move from 4, after "take", to 16, after "take the minutes".
        speech->sendResult(words);
        const int caret = maxLines == 1 ? qobject_cast<QLineEdit*>(field.fieldWidget())->cursorPosition()
                                        : qobject_cast<QPlainTextEdit*>(field.fieldWidget())->textCursor().position();
        EXPECT_EQ(caret, words.size());
        field._handleStopStt();
        // Stopping takes 200 ms on the clock. It is run to its end here, so the field is not
        // destroyed while still dictating.
        clock.advance(std::chrono::milliseconds(200));
    }
}

TEST_F(SpeechFieldTest, PermissionIsAskedForOnlyWhenNotGranted)
{
    // The fake grants permission unless told otherwise. The single recorded call shows that a
    // granted permission leads to no further request.
    EXPECT_TRUE(await(SttUtils::instance().requestPermission()));
    EXPECT_EQ(speech->calls, QStringList { "hasPermission" });
    speech->permission = false;
    speech->calls.clear();
    // Without permission the answer is whatever initialize returns: true here, false in the last
    // check. The service is stopped again afterwards, since asking for permission is not the start
    // of a dictation.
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
    // A null pointer means that the field has no microphone at all. It is checked without
    // settle(), so the change has to happen within the text change itself.
    EXPECT_EQ(search.micButton(), nullptr);
    search.field()->clear();
    EXPECT_NE(search.micButton(), nullptr);
}

// Shows that the limit counts words in the text recognised so far and allows the limit itself:
// with a limit of 20, the result ending in w20 goes on and the one ending in w21 stops.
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
    // The earlier content "typed" is gone: a result takes the place of the whole text.
    EXPECT_EQ(field.text(), words.join(QLatin1Char(' ')));
    EXPECT_FALSE(speech->calls.contains(QStringLiteral("stop")));
    words.append(QStringLiteral("w21"));
    speech->sendResult(words.join(QLatin1Char(' ')));
    settle();
    EXPECT_TRUE(speech->calls.contains(QStringLiteral("stop"))) << "the 21st word stops dictation";
    // Stopping has two stages. The indicator goes as soon as the stop is under way, while
    // isDictating() turns false after a further 200 ms.
    EXPECT_EQ(field.indicator(), nullptr);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(field.isDictating());
    EXPECT_EQ(field.text(), words.join(QLatin1Char(' '))) << "the text keeps every recognised word";
    // The callback belongs to a run that ends by itself. Being cut off at the word limit does not
    // call it, so the string stays empty.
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
    // The limit is 8000 ms, tested from both sides: nothing at 7999, the stop at one more. The
    // clock does not move between the start and the result, so the time is the same counted from
    // either.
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
    // The final result calls onSpeechDone before sendResult returns, so no settling is needed
    // before the check. The stop waits for the clock, and 16 ms is enough for it.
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
        // Looks at the list of calls at the moment of the callback. A check made after the key
        // press could not tell which of the two came first.
        stoppedFirst = speech->calls.contains(QStringLiteral("stop"));
    } });
    showOffscreen(&field);
    field._handleStartStt();
    settle();
    speech->sendResult(QStringLiteral("spoken"));
    EXPECT_EQ(changes, 0) << "dictation's writes are not edits";
    // A key press reaches the input widget as a user's edit would. The result above also changed
    // the text but counted as no change, so the count of 1 belongs to this key alone.
    QTest::keyClick(field.fieldWidget(), Qt::Key_A);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(stoppedFirst);
}

TEST_F(SpeechFieldTest, RefusedPermissionOffersTheSettings)
{
    // The offer to open the settings is shown as a route, so the field has to live inside a
    // navigator. Without animations the route needs no transition time.
    WNavigator::setAnimationsEnabled(false);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* field = new TextFieldWithSpeech({});
    layout->addWidget(field);
    WNavigator navigator(content);
    navigator.resize(600, 400);
    showOffscreen(&navigator);
    // Both answers have to be negative. With the permission missing but initialize succeeding, the
    // request would count as granted and dictation would start.
    speech->permission = false;
    speech->initializeResult = false;
    field->_handleStartStt();
    // The alert comes after several asynchronous steps, so the test waits for it for up to 5000 ms
    // instead of settling a fixed number of times.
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
    // Arguments are the field's top and bottom, the window's height and the pill's height. Up to
    // the boundary the pill starts 2 pixels above the field's bottom edge: 361 - 2 = 359. One
    // pixel lower it moves above the field and overlaps its top by 4: 322 - 26 + 4 = 300.
    EXPECT_EQ(TextFieldWithSpeech::indicatorTop(321, 361, 1000, 26), 359);
    EXPECT_EQ(TextFieldWithSpeech::indicatorTop(322, 362, 1000, 26), 300);
    // A tall field can be low and still leave no room above: 10 - 26 + 4 gives -12, which is held
    // at 2 so the pill stays inside the window.
    EXPECT_EQ(TextFieldWithSpeech::indicatorTop(10, 600, 1000, 26), 2);

    // The same rule through real widgets. In a window 600 high the field's bottom edge is at 76 or
    // at 536, one on each side of the boundary.
    for (const bool low : { false, true }) {
        QWidget window;
        window.resize(400, 600);
        auto* field = new TextFieldWithSpeech({ .backgroundColor = myColorTheme().neutral4 }, &window);
        field->setGeometry(20, low ? 500 : 40, 300, 36);
        showOffscreen(&window);
        field->_handleStartStt();
        settle();
        ASSERT_NE(field->indicator(), nullptr);
        // The pill's position is compared with the field's own place in the window. Its height is
        // read from the widget because the distance above the field depends on it.
        const QRect pill = field->indicator()->geometry();
        EXPECT_EQ(pill.left(), 20);
        if (low)
            EXPECT_EQ(pill.top(), 500 - pill.height() + 4);
        else
            EXPECT_EQ(pill.top(), 40 + 36 - 2);
    }
}

TEST_F(SpeechFieldTest, TheMicrophoneCrossFadesToTheStopMarkWhileDictating)
{
    TextFieldWithSpeech field({});
    showOffscreen(&field);
    auto* mic = qobject_cast<SttMicButton*>(field.micButton());
    ASSERT_NE(mic, nullptr);
    EXPECT_DOUBLE_EQ(mic->progress(), 0);
    field._handleStartStt();
    settle();
    ASSERT_TRUE(field.isDictating());
    EXPECT_TRUE(mic->isListening());
    // Progress runs from 0 for the microphone to 1 for the stop mark. At half of the switching
    // time it has to lie strictly between them, which an immediate change would fail.
    clock.advance(std::chrono::milliseconds(SttMicButton::kSwitchMs / 2));
    EXPECT_GT(mic->progress(), 0);
    EXPECT_LT(mic->progress(), 1);
    clock.advance(std::chrono::milliseconds(SttMicButton::kSwitchMs / 2));
    EXPECT_DOUBLE_EQ(mic->progress(), 1) << "the change takes 100 ms";
    EXPECT_FALSE(mic->isAnimating());

    // Stopping turns back to the microphone at once, not after the 200 ms of stopping.
    field._handleStopStt();
    EXPECT_FALSE(mic->isListening());
    clock.advance(std::chrono::milliseconds(SttMicButton::kSwitchMs));
    EXPECT_DOUBLE_EQ(mic->progress(), 0);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(field.isDictating());
    // The same object is expected, not just some microphone. The button is kept through the whole
    // run, which is also why the pointer taken at the start can be used throughout.
    EXPECT_EQ(field.micButton(), mic) << "an empty field keeps its microphone";
}

namespace {

// The order matters: "All time" comes first and is therefore what a field shows when no valid
// choice is given.
QList<WOptionItem> rangeOptions()
{
    return { optionItem(QStringLiteral("all"), QStringLiteral("All time")),
        optionItem(QStringLiteral("week"), QStringLiteral("This week")),
        optionItem(QStringLiteral("month"), QStringLiteral("This month")) };
}

} // namespace

TEST_F(SpeechFieldTest, TheOptionsRowShowsTheSelectedOptionElseTheFirst)
{
    const struct {
        std::optional<QString> selected;
        // The id "gone" is in none of the options, so it is treated like no choice at all: both
        // show the first option instead of an empty label.
        QString shown;
    } cases[] { { QStringLiteral("week"), QStringLiteral("This week") },
        { QStringLiteral("gone"), QStringLiteral("All time") }, { std::nullopt, QStringLiteral("All time") } };
    for (const auto& c : cases) {
        TextFieldWithSpeech field({ .options = rangeOptions(), .selectedOptionId = c.selected });
        showOffscreen(&field);
        ASSERT_NE(field.optionsRow(), nullptr);
        EXPECT_EQ(field.optionText(), c.shown) << c.selected.value_or("none").toStdString();
        EXPECT_EQ(field.micButton(), nullptr) << "options take the trailing place";
        ASSERT_NE(field.trailing(), nullptr);
        // The trailing place is still there without a microphone, 14 units wide after scaling to
        // the screen and rounding to whole pixels.
        EXPECT_EQ(field.trailing()->width(), int(std::lround(WScreenUtil::instance().w(14))));
        EXPECT_GT(field.optionsRow()->geometry().top(), field.fieldWidget()->geometry().top()) << "under the text";
    }
    TextFieldWithSpeech plain({});
    EXPECT_EQ(plain.optionsRow(), nullptr);
    // Without options there is no row, and asking for its text gives an empty string instead of
    // failing.
    EXPECT_EQ(plain.optionText(), QString());

    // The label: 13 sp at a line height of 1.5.
    TextFieldWithSpeech field({ .options = rangeOptions() });
    auto* label = field.optionsRow()->findChild<WText*>(QStringLiteral("sttOptionLabel"));
    ASSERT_NE(label, nullptr);
    // An unset size or height becomes 0 here, so a missing style fails the comparison instead of
    // throwing.
    EXPECT_DOUBLE_EQ(label->effectiveStyle().fontSize.value_or(0), WScreenUtil::instance().sp(13));
    EXPECT_DOUBLE_EQ(label->effectiveStyle().height.value_or(0), 1.5);
    EXPECT_EQ(TextFieldWithSpeech::resolveOptionsLook().labelStyle, label->options().style.value());
}

TEST_F(SpeechFieldTest, TheOptionMenuTurnsItsChevronAndReportsTheChoice)
{
    // Turns off the transitions of routes. The chevron still takes its time on the manual clock,
    // so its halfway point can be observed.
    WNavigator::setAnimationsEnabled(false);
    QStringList chosen;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* field = new TextFieldWithSpeech({ .options = rangeOptions(),
        .selectedOptionId = QStringLiteral("week"),
        .onOptionSelected = [&](const QString& id) { chosen.append(id); } });
    layout->addWidget(field);
    layout->addStretch(1);
    WNavigator navigator(content);
    navigator.resize(600, 400);
    showOffscreen(&navigator);
    TPopupMenu* menu = field->optionMenu();
    ASSERT_NE(menu, nullptr);
    // Opens the menu as a user does, with a click. It is used twice, so the second opening starts
    // from the same state of focus as the first.
    const auto open = [&] {
        // Without a focused field the menu opens at once, with no wait for the keyboard.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
        settle();
    };

    open();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_DOUBLE_EQ(field->chevronTurns(), 0);
    clock.advance(std::chrono::milliseconds(TextFieldWithSpeech::kChevronTurnMs / 2));
    EXPECT_GT(field->chevronTurns(), 0);
    // The full turn is 0.5, so an even movement would be at 0.25 after half of the time. An
    // ease-in curve has to be below that.
    EXPECT_LT(field->chevronTurns(), 0.25) << "ease-in: slower in the first half";
    clock.advance(std::chrono::milliseconds(TextFieldWithSpeech::kChevronTurnMs / 2));
    EXPECT_DOUBLE_EQ(field->chevronTurns(), 0.5);
    // Every option, the selected one marked.
    QWidget* panel = menu->menuView();
    ASSERT_NE(panel, nullptr);
    for (const WOptionItem& option : rangeOptions()) {
        QWidget* row = panel->findChild<QWidget*>(QStringLiteral("popupRow:") + option.id);
        ASSERT_NE(row, nullptr) << option.id.toStdString();
        // Compares the presence of the mark with the expectation in both directions: it must be on
        // "week" and must be missing from "all" and "month".
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("selectedMark")) != nullptr, option.id == "week");
    }

    // A choice reports its id, shows it and turns the chevron back.
    QWidget* month = panel->findChild<QWidget*>(QStringLiteral("popupRow:month"));
    QTest::mouseClick(month, Qt::LeftButton, {}, month->rect().center());
    // Advancing by zero gives work that is due now its turn without moving the chevron, whose way
    // back is timed separately below.
    clock.advance(std::chrono::milliseconds(0));
    settle();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(chosen, QStringList { QStringLiteral("month") });
    EXPECT_EQ(field->optionText(), QStringLiteral("This month"));
    clock.advance(std::chrono::milliseconds(TextFieldWithSpeech::kChevronTurnMs));
    EXPECT_DOUBLE_EQ(field->chevronTurns(), 0);

    // Dismissed: the chevron turns back, nothing is reported, the next opening marks the new choice.
    open();
    ASSERT_TRUE(menu->isOpen());
    // The row is looked up in the menu view of this opening, since the one used before belonged to
    // a menu that has closed.
    QWidget* again = menu->menuView()->findChild<QWidget*>(QStringLiteral("popupRow:month"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->findChild<QWidget*>(QStringLiteral("selectedMark")), nullptr);
    clock.advance(std::chrono::milliseconds(TextFieldWithSpeech::kChevronTurnMs));
    EXPECT_DOUBLE_EQ(field->chevronTurns(), 0.5);
    // A click near the lower right corner of the 600 by 400 window lands on the layer around the
    // menu and not on one of its rows, which dismisses it.
    QTest::mouseClick(navigator.currentRoute()->layer(), Qt::LeftButton, {}, QPoint(590, 390));
    clock.advance(std::chrono::milliseconds(0));
    settle();
    EXPECT_FALSE(menu->isOpen());
    clock.advance(std::chrono::milliseconds(TextFieldWithSpeech::kChevronTurnMs));
    EXPECT_DOUBLE_EQ(field->chevronTurns(), 0);
    // Still the one entry from the earlier choice: closing without choosing adds nothing.
    EXPECT_EQ(chosen.size(), 1);
}

TEST_F(SpeechFieldTest, TheExtensionButtonAndTheTrailingViewSitInTheOptionsRow)
{
    for (const bool withExtension : { false, true }) {
        // These variables are declared before the field because its callbacks refer to them. The
        // field is destroyed first, so the references hold for its whole life.
        int taps = 0;
        QWidget* built = nullptr;
        std::function<void()> startStt;
        // The builder ignores the parent it is offered and returns a widget without one. The field
        // has to adopt it, which the check of its parent below confirms. The start action is kept
        // so the test can call it later.
        TextFieldWithSpeech::Params params { .options = rangeOptions(),
            .trailingBuilder = [&](QWidget*, std::function<void()> start) {
                startStt = std::move(start);
                built = new QWidget;
                built->setFixedSize(40, 40);
                return built;
            } };
        // The extension button exists only when there is something to call, so the first pass
        // expects none.
        if (withExtension)
            params.onTapExtension = [&] { ++taps; };
        TextFieldWithSpeech field(std::move(params));
        field.resize(360, 120);
        showOffscreen(&field);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->parentWidget(), field.optionsRow()) << "the trailing view ends the options row";
        EXPECT_NE(field.trailing(), built);
        ASSERT_EQ(field.extensionButton() != nullptr, withExtension);
        if (!withExtension)
            continue;
        EXPECT_EQ(field.extensionButton()->parentWidget(), field.optionsRow());
        auto* icon = field.extensionButton()->findChild<WSvgPicture*>();
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->isValid()) << "the puzzle-piece glyph is bundled";
        EXPECT_EQ(icon->params().path, wAssetPath(TextFieldWithSpeech::kExtensionIcon));
        QTest::mouseClick(field.extensionButton(), Qt::LeftButton, {}, field.extensionButton()->rect().center());
        settle();
        EXPECT_EQ(taps, 1);
        // The trailing view's action starts dictation.
        startStt();
        settle();
        EXPECT_TRUE(field.isDictating());
        field._handleStopStt();
        clock.advance(std::chrono::milliseconds(200));
    }
}

TEST_F(SpeechFieldTest, Snapshots)
{
    useEnglishTexts();
    // The first picture pairs an empty search field with a filled one, so the microphone is seen
    // in one and missing from the other.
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

    snapshotBoth(
        QStringLiteral("speech_field_options_row"),
        [] {
            auto* host = new QWidget;
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(16, 16, 16, 16);
            // The colours are read inside the builder, so they are those of the theme in force
            // when the widget is made.
            auto* field = new TextFieldWithSpeech({ .maxLines = 4,
                .hintText = QStringLiteral("Ask anything"),
                .backgroundColor = myColorTheme().neutral4,
                .options = rangeOptions(),
                .selectedOptionId = QStringLiteral("week"),
                .onTapExtension = [] {},
                .trailingBuilder = [](QWidget*, std::function<void()>) -> QWidget* {
                    return new WIcon(QStringLiteral("mic.fill"), 20, myColorTheme().icon);
                } });
            // These checks run while the widget is built, before the picture is taken, and confirm
            // that it is about to show the chosen option, a resting chevron and the extension
            // button.
            EXPECT_EQ(field->optionText(), QStringLiteral("This week"));
            EXPECT_DOUBLE_EQ(field->chevronTurns(), 0);
            EXPECT_NE(field->extensionButton(), nullptr);
            layout->addWidget(field);
            return host;
        },
        QSize(360, 150));

    // Four pictures: the indicator on either side of the field, in light and in dark.
    for (const bool low : { false, true }) {
        for (const bool dark : { false, true }) {
            // The switcher keeps the dark theme for as long as it lives. It is declared before the
            // window, so the window is both built and destroyed under that theme.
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
            // One comparison covers both places: the pill's top is above the field's top exactly
            // when the field is low.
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
