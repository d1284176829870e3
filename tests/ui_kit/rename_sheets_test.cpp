/*
 * Drives the rename, tag and title sheets the way a user does, with key presses and taps, and
 * checks what reaches the submit callback or the toast. Each interactive test opens a sheet over
 * the page, types into its field and confirms by Return or by the button. Refused input shows up
 * as a toast read back from the loading overlay, a shared instance that is cleared after each
 * test. The tag rules and the title sheet's colours are also checked through static functions,
 * without opening a sheet.
 */
#include "sheets_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QLineEdit>

namespace {

class RenameSheetsTest : public SheetsTest {
protected:
    void TearDown() override
    {
        // The overlay is a single shared instance, so a toast left here could be read by toast()
        // in the next test.
        WLoadingUtils::dismiss();
        SheetsTest::TearDown();
    }

    // Opens `sheet` as a modal bottom sheet and returns it once shown.
    template <typename T> T* open(T* sheet)
    {
        // Comes first because a widget reports hasFocus() only while its window is the active one,
        // and several tests check the field's focus.
        QApplication::setActiveWindow(navigator->window());
        testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet));
        QApplication::processEvents();
        return sheet;
    }

    static void type(TextEntrySheet* sheet, const QString& text)
    {
        // Clearing first makes `text` the whole content. The characters then arrive as key events,
        // so the field's own input limits and change signals apply.
        sheet->field()->clear();
        QTest::keyClicks(sheet->field(), text);
    }
    static void pressReturn(TextEntrySheet* sheet) { QTest::keyClick(sheet->field(), Qt::Key_Return); }

    static std::optional<QString> toast()
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        // The overlay may hold a request of another kind; only a toast counts, and anything else
        // reads as none.
        if (!shown || shown->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return shown->text;
    }
};

} // namespace

TEST_F(RenameSheetsTest, RenameHandsOnTrimmedTextAndRefusesBlanks)
{
    QStringList received;
    auto* sheet = open(new RenameSheet({ .title = "Name your folder",
        .label = QString("Folder name"),
        .initialText = "Old",
        .placeholder = "Folder",
        .requiredMessage = QString("Folder name is required"),
        .onSubmit = [&](const QString& text) { received.append(text); } }));
    EXPECT_EQ(sheet->field()->text(), "Old");
    EXPECT_TRUE(sheet->field()->hasFocus());
    EXPECT_TRUE(sheet->isHighlighted());

    type(sheet, "   ");
    pressReturn(sheet);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(toast(), "Folder name is required");

    type(sheet, "  Team  notes ");
    pressReturn(sheet);
    tap(sheet->confirmButton());
    // Only the outer spaces go, the double space inside stays. The text arrives twice because
    // Return and the button each submit once.
    EXPECT_EQ(received, QStringList({ "Team  notes", "Team  notes" }));
    // The sheet stays open for its caller to close.
    EXPECT_EQ(routeCount(), 2);
}

TEST_F(RenameSheetsTest, RenameWithoutMessageNamesTheTitleInLowerCase)
{
    int calls = 0;
    auto* sheet = open(new RenameSheet({ .title = "Speakers", .onSubmit = [&](const QString&) { ++calls; } }));
    EXPECT_FALSE(sheet->isHighlighted());
    // The button still takes a tap while it is not highlighted; the blank text is refused on
    // submit, with a toast.
    tap(sheet->confirmButton());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(toast(), "Please name your speakers");
    EXPECT_EQ(RenameSheet::requiredToast("Speakers", QString()), "Please name your speakers");
    EXPECT_EQ(sheet->sheet()->buttonText(), "Continue");
}

TEST_F(RenameSheetsTest, TheButtonLightsUpWhileTextIsThereAndFocusStays)
{
    auto* sheet = open(new RenameSheet({ .title = "Rename" }));
    // Typed straight into the field, without type(), so nothing but the single key changes the
    // text. Focus must survive the highlight going on and off, or the user would have to click
    // back into the field.
    QTest::keyClicks(sheet->field(), "a");
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isHighlighted());
    EXPECT_TRUE(sheet->field()->hasFocus());
    QTest::keyClick(sheet->field(), Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_FALSE(sheet->isHighlighted());
    EXPECT_TRUE(sheet->field()->hasFocus());
}

TEST_F(RenameSheetsTest, FieldStopsAtFiveThousandCharacters)
{
    auto* sheet = open(new RenameSheet({ .title = "Rename", .initialText = QString(4999, 'x') }));
    // Moves the cursor to the end without selecting, so the keys append: 'y' is character 5000 and
    // is kept, 'z' would be 5001 and is dropped.
    sheet->field()->end(false);
    QTest::keyClicks(sheet->field(), "yz");
    EXPECT_EQ(sheet->field()->text().size(), 5000);
    EXPECT_TRUE(sheet->field()->text().endsWith('y'));
}

TEST_F(RenameSheetsTest, TagChecksInOrder)
{
    const QString fifty(50, 't');
    struct Case {
        const char* name;
        QString text;
        TagSheet::Check expected;
    };
    // Blank text gives neither a tag nor a toast. A comma is reported before excess length: fifty
    // + ",x" has 52 characters yet gets the comma message. The added '#' does not count towards
    // the limit, so 50 characters pass and yield a tag of 51.
    const Case cases[] = {
        { "empty", "   ", {} },
        { "adds #", " work ", { .tag = QString("#work") } },
        { "keeps one #", "#work", { .tag = QString("#work") } },
        { "comma", "a,b", { .toastKey = Msg::sheetTagCannotContainComma } },
        { "comma first when long", fifty + ",x", { .toastKey = Msg::sheetTagCannotContainComma } },
        { "50 accepted", fifty, { .tag = "#" + fifty } },
        { "51 refused", fifty + "u", { .toastKey = Msg::sheetTagTagIsTooLong } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagSheet::check(c.text), c.expected) << c.name;
}

TEST_F(RenameSheetsTest, TagSheetSubmitsOrToastsFromTheKeyboard)
{
    QStringList received;
    auto* sheet = open(new TagSheet([&](const QString& tag) { received.append(tag); }));
    // Must run before anything raises a toast, since it checks that an empty field is refused
    // silently.
    pressReturn(sheet);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_FALSE(toast());

    type(sheet, "a,b");
    pressReturn(sheet);
    EXPECT_EQ(toast(), "A tag can't contain a comma.");
    // The field itself takes all 51 characters; the length is judged only on submit.
    type(sheet, QString(51, 'x'));
    tap(sheet->confirmButton());
    EXPECT_EQ(toast(), "The tag is too long.");
    EXPECT_TRUE(received.isEmpty());

    type(sheet, "idea");
    pressReturn(sheet);
    EXPECT_EQ(received, QStringList({ "#idea" }));
    EXPECT_EQ(sheet->sheet()->buttonText(), "Save");
}

TEST_F(RenameSheetsTest, TitleSheetUsesTheSurfaceColourUnlessGiven)
{
    EXPECT_EQ(TitleSheet::resolveLook(std::nullopt).background, myColorTheme().sheet);
    EXPECT_EQ(TitleSheet::resolveLook(WColor(0xFF112233)).background, WColor(0xFF112233));
    // Taken before the switch to dark, so that the two modes can be compared; `dark` then stays
    // alive to the end of the test.
    const WColor lightRule = TitleSheet::resolveLook(std::nullopt).rule;
    auto dark = darkMode();
    EXPECT_NE(TitleSheet::resolveLook(std::nullopt).rule, lightRule);
}
