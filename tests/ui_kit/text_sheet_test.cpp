/*
 * Opens the text sheet as a modal route over a page and works it like a user: typing, tapping,
 * dragging and pressing keys. Results are read from the toast, from the map given to onSubmit and
 * from the number of routes: one for the page, two with the sheet, three with the question about
 * unsaved changes. A configuration has to be mounted before the sheet opens, because the sheet
 * looks up its maximum length itself. Submitting leaves closing to the handler, so a handler that
 * does not pop the route leaves the sheet open.
 */
#include "sheets_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_leave_guard.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route_layer.h"
#include "support/manual_clock.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/text_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace {

// Adds an optional configuration holder to the sheet fixture. Tests that do not mount one see the
// behaviour without configuration, and the teardown then leaves the storage alone.
class TextSheetTest : public SheetsTest {
protected:
    void TearDown() override
    {
        // The overlay is shared by the whole process, so a toast left showing could be taken for
        // the next test's own.
        WLoadingUtils::dismiss();
        if (m_config) {
            // The holder is registered by plain pointer, so it has to be unmounted before it is
            // destroyed. The storage it was filled from is reset last.
            WKeys::instance().unmount(m_config.get());
            m_config.reset();
            WStorageUtils::resetForTests();
        }
        SheetsTest::TearDown();
    }

    // Hands a new sheet to a modal route and returns while it is still open. The returned pointer
    // is good for as long as that route exists, so tests must not use it after the sheet has
    // closed.
    TextSheet* open(TextSheet::Params params)
    {
        auto* sheet = new TextSheet(std::move(params));
        // A widget can take the focus only in an active window, which the autofocus test relies
        // on.
        QApplication::setActiveWindow(navigator->window());
        // The outcome of the route is watched, not awaited, since the sheet has to stay open for
        // the test to work on it.
        testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet, { .withModal = true }));
        QApplication::processEvents();
        return sheet;
    }

    // A mounted configuration holder whose stored copy is `config`.
    WConfigProvider* mountConfig(const nlohmann::ordered_json& config)
    {
        // An expectation is used because the fatal form returns without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(m_dir.isValid());
        WStorageUtils::resetForTests(m_dir.filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        // The map has to be stored before the holder is made, because the holder takes its values
        // from the stored copy. Mounting comes last, so a sheet that looks for the holder finds it
        // filled.
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), config));
        m_config = std::make_unique<WConfigProvider>();
        WKeys::instance().mount(m_config.get());
        return m_config.get();
    }

    // The text of the toast now showing, or nothing when the overlay is empty or shows another
    // kind of request. A test can thus compare it directly with a text.
    static std::optional<QString> toast()
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        if (!shown || shown->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return shown->text;
    }

    // The field's text as typed at its end.
    static void type(TextSheet* sheet, const QString& text)
    {
        // Keys are inserted at the cursor, which may be at the start of a text that was set by the
        // program.
        sheet->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(sheet->editor(), text);
        QApplication::processEvents();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<WConfigProvider> m_config;
};

} // namespace

TEST_F(TextSheetTest, TheMaximumComesFromTheCallerTheConfigurationOrTheFallback)
{
    // Made before any configuration is stored: it holds none.
    const WConfigProvider empty;
    // The second key carries a different value, 9, to show that it is not the one read: the
    // expected maximum is 77.
    WConfigProvider* withKey = mountConfig({ { "text_source_max_length", 77 }, { "text_source_max_length_v2", 9 } });
    struct Case {
        const char* name;
        std::optional<qsizetype> given;
        const WConfigProvider* config;
        qsizetype expected;
    };
    // From strongest to weakest: the caller's number, the configured one, the default of a holder
    // without the key, and the number used without a holder. The last two differ, 100000 against
    // 5000, so an empty configuration is not the same as none.
    const Case cases[] = {
        { "given wins over the configuration", 12, withKey, 12 },
        { "given without configuration", 30, nullptr, 30 },
        { "configuration value", std::nullopt, withKey, 77 },
        { "configuration without the key: its default", std::nullopt, &empty, 100000 },
        { "no configuration holder", std::nullopt, nullptr, 5000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextSheet::effectiveMaxLength(c.given, c.config), c.expected) << c.name;

    // The sheet looks the holder up itself.
    TextSheet* sheet = open({});
    EXPECT_EQ(sheet->maxLength(), 77);
    EXPECT_EQ(sheet->counter()->text(), "0 / 77");
}

TEST_F(TextSheetTest, WithoutTextOrHolderItStartsEmptyAgainstFiveThousandAndRefusesBlanks)
{
    int calls = 0;
    TextSheet* sheet = open({ .data = { { "title", "Kept" } }, .onSubmit = [&](const QVariantMap&) { ++calls; } });
    EXPECT_EQ(sheet->editor()->toPlainText(), QString());
    EXPECT_EQ(sheet->maxLength(), 5000);
    EXPECT_EQ(sheet->counter()->text(), "0 / 5000");
    EXPECT_EQ(sheet->sheet()->titleView()->text(), "Text");

    // The second value is five characters long but made of white space alone, so it is refused
    // just like the empty one.
    for (const QString& blank : { QString(), QStringLiteral("  \n\t ") }) {
        sheet->editor()->setPlainText(blank);
        tap(sheet->submitButton());
        EXPECT_EQ(toast(), "Text is required");
        // Dismissed so that the next pass has to raise its own toast.
        WLoadingUtils::dismiss();
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(routeCount(), 2);
}

TEST_F(TextSheetTest, PastTheMaximumTheCounterTurnsRedAndSubmitRefuses)
{
    int calls = 0;
    TextSheet* sheet = open(
        { .data = { { "text", "0123456789" } }, .maxLength = 10, .onSubmit = [&](const QVariantMap&) { ++calls; } });
    // The colour for a length within the maximum, taken as the reference for the checks below. At
    // 10 of 10 the counter still has it: the maximum itself is allowed.
    const WColor grey = TextSheet::resolveCounter(0, 10).color;
    EXPECT_EQ(sheet->counter()->text(), "10 / 10");
    EXPECT_EQ(sheet->counter()->effectiveColor(), grey.toQColor());
    EXPECT_EQ(grey, myTextTheme().textLarge.color.value_or(myColorTheme().text).withOpacity(0.4));

    // Typing past the maximum is allowed: the counter shows it.
    type(sheet, "ab");
    EXPECT_EQ(sheet->editor()->toPlainText(), "0123456789ab");
    EXPECT_EQ(sheet->counter()->text(), "12 / 10");
    EXPECT_EQ(sheet->counter()->effectiveColor(), QColor(0xFFFF3B30));
    EXPECT_EQ(sheet->clearIcon()->effectiveColor(), WColor(0xFFFF3B30));
    tap(sheet->submitButton());
    EXPECT_EQ(toast(), "The text is too long.");
    EXPECT_EQ(calls, 0);

    // Back within it: grey again, and the trimmed text counts.
    sheet->editor()->setPlainText(" 0123456789 ");
    QApplication::processEvents();
    // The counter measures the text as it stands, 12 characters with the two spaces, and stays
    // red. Submitting measures the trimmed text, 10 characters, and lets it through.
    EXPECT_EQ(sheet->counter()->text(), "12 / 10");
    EXPECT_EQ(sheet->counter()->effectiveColor(), QColor(0xFFFF3B30));
    tap(sheet->submitButton());
    EXPECT_EQ(calls, 1);
    sheet->editor()->setPlainText("short");
    QApplication::processEvents();
    EXPECT_EQ(sheet->counter()->effectiveColor(), grey.toQColor());
}

TEST_F(TextSheetTest, SubmitKeepsEveryOtherEntryAndTrims)
{
    std::optional<QVariantMap> result;
    TextSheet* sheet = open({ .data = { { "text", "old" }, { "title", "Minutes" }, { "pages", 3 } },
        .onSubmit = [&](const QVariantMap& map) { result = map; } });
    sheet->editor()->setPlainText("  new words \n");
    tap(sheet->submitButton());
    ASSERT_TRUE(result);
    // Only "text" is replaced. The other entries come back unchanged and with their types, the
    // number 3 included, so a caller can store the map as it is.
    EXPECT_EQ(*result, (QVariantMap { { "text", "new words" }, { "title", "Minutes" }, { "pages", 3 } }));
    // The sheet leaves closing to its caller.
    EXPECT_EQ(routeCount(), 2);
}

TEST_F(TextSheetTest, AFailingHandlerIsShownAndTheSheetStays)
{
    // The handler throws out of onSubmit. The sheet has to catch this, show the exception's
    // message and stay open, so the user's words are not lost.
    TextSheet* sheet = open({ .data = { { "text", "words" } }, .onSubmit = [](const QVariantMap&) {
                                 throw WException(QStringLiteral("error"), QStringLiteral("Saving failed"));
                             } });
    tap(sheet->submitButton());
    EXPECT_EQ(toast(), "Saving failed");
    EXPECT_EQ(routeCount(), 2);
}

TEST_F(TextSheetTest, PasteReplacesTheWholeTextAndTheCounterClearsIt)
{
    TextSheet* sheet = open({ .data = { { "text", "Hello world" } } });
    QTextCursor middle = sheet->editor()->textCursor();
    // The cursor is put after "Hello" with nothing selected. A plain insertion would give
    // "HelloPasted text world", so the expected text proves a replacement.
    middle.setPosition(5);
    sheet->editor()->setTextCursor(middle);

    QGuiApplication::clipboard()->setText(QStringLiteral("Pasted text"));
    tap(sheet->pasteButton());
    // The clipboard is read asynchronously, so the test waits for the text. Once it has arrived,
    // the counter has to agree: "Pasted text" has 11 characters.
    EXPECT_TRUE(testsupport::waitUntil([&] { return sheet->editor()->toPlainText() == "Pasted text"; }))
        << sheet->editor()->toPlainText().toStdString();
    EXPECT_EQ(sheet->counter()->text(), "11 / 5000");

    // An empty clipboard leaves the text and says so.
    QGuiApplication::clipboard()->clear();
    tap(sheet->pasteButton());
    EXPECT_TRUE(testsupport::waitUntil([] { return toast() == QStringLiteral("The clipboard has no text"); }));
    EXPECT_EQ(sheet->editor()->toPlainText(), "Pasted text");

    // A tap anywhere on the counter clears the field.
    tap(sheet->counterButton(), QPoint(2, 2));
    EXPECT_EQ(sheet->editor()->toPlainText(), QString());
    EXPECT_EQ(sheet->counter()->text(), "0 / 5000");
}

TEST_F(TextSheetTest, AutofocusGivesTheFieldTheFocus)
{
    TextSheet* sheet = open({ .data = { { "text", "x" } }, .title = QString("Edit"), .autofocus = true });
    // The focus arrives through the event loop after the sheet opens, so it is waited for.
    EXPECT_TRUE(testsupport::waitUntil([&] { return sheet->editor()->hasFocus(); }));
    EXPECT_EQ(sheet->sheet()->titleView()->text(), "Edit");
}

TEST_F(TextSheetTest, SnapshotOverTheMaximumInLightAndDark)
{
    testsupport::ManualClock clock;
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        // A fresh navigator for each theme, so the widgets are made after the switch and take
        // their colours from it.
        openNavigator();
        TextSheet* sheet = open({ .data = { { "text",
                                      "Quarterly review notes: revenue up eight percent, churn down, two new hires in "
                                      "support. Follow up on the onboarding survey before Friday." } },
            .maxLength = 100 });
        QApplication::processEvents();

        // The look the picture shows: the counter red at the right, paste at the left, the field
        // and the bar 16w from the edges.
        EXPECT_EQ(sheet->counter()->text(), "137 / 100");
        EXPECT_EQ(sheet->counter()->effectiveColor(), QColor(0xFFFF3B30));
        // The positions are all translated into the navigator's coordinates. Widgets with
        // different parents could not be compared otherwise.
        const QRect sheetBox(sheet->mapTo(navigator.get(), QPoint(0, 0)), sheet->size());
        const QRect counter(
            sheet->counterButton()->mapTo(navigator.get(), QPoint(0, 0)), sheet->counterButton()->size());
        const QRect paste(sheet->pasteButton()->mapTo(navigator.get(), QPoint(0, 0)), sheet->pasteButton()->size());
        const QRect field(sheet->editor()->mapTo(navigator.get(), QPoint(0, 0)), sheet->editor()->size());
        // QRect::right() is the last column inside the rectangle, one less than the edge, hence
        // the + 1 on both sides. The tolerance of one pixel allows for rounding of the scaled
        // margin.
        EXPECT_NEAR(counter.right() + 1, sheetBox.right() + 1 - 16_w, 1.0);
        EXPECT_NEAR(paste.left(), sheetBox.left() + 16_w, 1.0);
        EXPECT_NEAR(field.left(), sheetBox.left() + 16_w, 1.0);
        EXPECT_NEAR(field.right() + 1, sheetBox.right() + 1 - 16_w, 1.0);
        EXPECT_NEAR(counter.center().y(), paste.center().y(), 1);
        EXPECT_LT(field.bottom(), paste.top());
        const QRect button(sheet->submitButton()->mapTo(navigator.get(), QPoint(0, 0)), sheet->submitButton()->size());
        EXPECT_GT(button.top(), counter.bottom());
        EXPECT_EQ(TextSheet::submitText(), "Save");

        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("ui_kit_text_sheet_over_max_%1").arg(dark ? "dark" : "light"));
        ASSERT_FALSE(image.isNull());
        // The counter's glyphs are drawn in red.
        const QImage counterPixels = image.copy(QRect(counter.topLeft(), counter.size()));
        bool red = false;
        for (int y = 0; y < counterPixels.height() && !red; ++y) {
            for (int x = 0; x < counterPixels.width() && !red; ++x) {
                const QColor pixel = counterPixels.pixelColor(x, y);
                // The counter's red has the channels 255, 59 and 48 and passes all three bounds.
                // Grey has channels close to one another and cannot, so one matching pixel is
                // enough to end the search.
                red = pixel.red() > 200 && pixel.green() < 120 && pixel.blue() < 120;
            }
        }
        EXPECT_TRUE(red);
        WNavigatorUtils::safePop(page);
        QApplication::processEvents();
    }
}

// What a user met: the sheet that edits a note dropped the changes on its back arrow without a
// word. Every way out asks first when the text changed; unchanged text leaves at once.
TEST_F(TextSheetTest, EveryWayOutOfAnEditAsksBeforeDroppingChanges)
{
    // Each try is a separate click, not the second half of a double click.
    const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    const auto restore = qScopeGuard([doubleClick] { QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClick); });
    // Gives the question when it is the topmost view and null otherwise, so it serves both to wait
    // for it and to reach its buttons.
    const auto question = [this]() -> WActionSheetView* { return top<WActionSheetView>(); };
    const struct {
        const char* name;
        std::function<void(TextSheet*)> leave;
    } ways[] = {
        { "back arrow", [](TextSheet* sheet) { tap(sheet->sheet()->backButton()); } },
        { "Escape",
            [](TextSheet* sheet) {
                QTest::keyClick(sheet->editor(), Qt::Key_Escape);
                QApplication::processEvents();
            } },
        { "a tap beside the sheet", [this](TextSheet*) { tapBarrier(); } },
        { "a drag down",
            [this](TextSheet* sheet) {
                auto* layer = static_cast<WRouteLayer*>(navigator->currentRoute()->layer());
                // Dragged by its full height, the sheet is as far down as a user could want it
                // when let go, so the release counts as an attempt to close.
                layer->dragBy(sheet->height());
                layer->releaseDrag();
                QApplication::processEvents();
            } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QStringList submitted;
        // Each way out is tried on three sheets: one unchanged, one changed and kept before being
        // saved, and one changed and abandoned. The list of submitted texts runs through all
        // three.
        TextSheet* sheet = open({ .data = { { "text", "Ship it." } },
            .askToSaveChanges = true,
            .onSubmit = [&submitted, this](const QVariantMap& result) {
                submitted << result.value("text").toString();
                WNavigatorUtils::safePop(page);
            } });
        ASSERT_EQ(routeCount(), 2);

        // Unchanged: nothing to ask.
        way.leave(sheet);
        ASSERT_TRUE(testsupport::waitUntil([&] { return routeCount() == 1; }));
        EXPECT_TRUE(submitted.isEmpty());

        // Changed: asked; no choice keeps the sheet where it was.
        sheet = open({ .data = { { "text", "Ship it." } },
            .askToSaveChanges = true,
            .onSubmit = [&submitted, this](const QVariantMap& result) {
                submitted << result.value("text").toString();
                WNavigatorUtils::safePop(page);
            } });
        type(sheet, QStringLiteral(" Today."));
        way.leave(sheet);
        ASSERT_TRUE(testsupport::waitUntil([&] { return question() != nullptr; }));
        ASSERT_EQ(question()->optionButtons().size(), 2);
        EXPECT_EQ(question()->optionButtons().at(0)->text(), wTr(Msg::commonSaveAndExit));
        EXPECT_EQ(question()->optionButtons().at(1)->text(), wTr(Msg::commonExitWithoutSaving));
        // Cancelling the question must bring back the same sheet with its text, not a new one.
        question()->cancelButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<TextSheet>() == sheet; }));
        const QRect resting = navigator->currentRoute()->view()->geometry();
        // This matters most for the drag, which had moved the sheet before the question came up.
        EXPECT_EQ(static_cast<WRouteLayer*>(navigator->currentRoute()->layer())->restingViewRect(), resting)
            << "a sheet let go of halfway is back in its place";
        EXPECT_EQ(sheet->editor()->toPlainText(), QStringLiteral("Ship it. Today."));

        // The sheet can be on top again before the guard has finished with its question. The next
        // attempt waits for that, so it is treated as a new one.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !WLeaveGuard::isAsking(sheet); }));

        // "Save and exit" hands the text on; the caller closes the sheet.
        way.leave(sheet);
        ASSERT_TRUE(testsupport::waitUntil([&] { return question() != nullptr; }));
        question()->optionButtons().at(0)->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return routeCount() == 1; }));
        EXPECT_EQ(submitted, QStringList({ "Ship it. Today." }));

        // "Exit without saving" leaves with nothing handed on.
        sheet = open({ .data = { { "text", "Ship it." } },
            .askToSaveChanges = true,
            .onSubmit = [&submitted](const QVariantMap& result) { submitted << result.value("text").toString(); } });
        type(sheet, QStringLiteral("!"));
        way.leave(sheet);
        ASSERT_TRUE(testsupport::waitUntil([&] { return question() != nullptr; }));
        question()->optionButtons().at(1)->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return routeCount() == 1; }));
        // The one entry is from the earlier save. A second would mean that the abandoned text had
        // been handed on.
        EXPECT_EQ(submitted.size(), 1);
    }

    // A sheet that does not ask (a new text) leaves as before.
    TextSheet* sheet = open({ .data = { { "text", "" } } });
    type(sheet, QStringLiteral("Draft"));
    tap(sheet->sheet()->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return routeCount() == 1; }));
}

// The question over the sheet in light and dark: centred options over the dimmed sheet, the
// sheet and its changed text still there beneath.
TEST_F(TextSheetTest, TheSaveChangesQuestionInLightAndDark)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        openNavigator();
        TextSheet* sheet = open({ .data = { { "text", "Ship it." } }, .title = QString("Note"), .askToSaveChanges = true });
        type(sheet, QStringLiteral(" Today."));
        tap(sheet->sheet()->backButton());
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
        // Lets the layout and painting of the question finish before the picture is taken and its
        // rectangles are measured.
        QApplication::processEvents();
        WActionSheetView* question = top<WActionSheetView>();
        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("ui_kit_text_sheet_save_changes_%1").arg(dark ? "dark" : "light"));
        ASSERT_FALSE(image.isNull());
        const QRect box(question->mapTo(navigator.get(), QPoint()), question->size());
        EXPECT_TRUE(navigator->rect().contains(box)) << "the whole question is in the window";
        // Allows two pixels because the centre of a QRect and half of the width are both rounded
        // to whole numbers.
        EXPECT_NEAR(box.center().x(), navigator->width() / 2, 2);
        const QRect save(question->optionButtons().at(0)->mapTo(navigator.get(), QPoint()),
            question->optionButtons().at(0)->size());
        const QRect cancel(question->cancelButton()->mapTo(navigator.get(), QPoint()), question->cancelButton()->size());
        EXPECT_LT(save.bottom(), cancel.top());
        EXPECT_TRUE(sheet->isVisible());
        // The page, the sheet and the question: the sheet stays a route of its own below, so
        // cancelling can return to it.
        EXPECT_EQ(routeCount(), 3);
        question->cancelButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<TextSheet>() == sheet; }));
        WNavigatorUtils::safePop(page);
        QApplication::processEvents();
    }
}
