/*
 * Tests a text field that starts as a one-line box and opens into an editor on a caller's
 * document. The fixture owns that document and passes it to each field made, so tests can change
 * the text from either side and watch the other. Further tests cover the placeholder, which
 * follows whether the document is empty, and the length limit, checked first as a calculation and
 * then through real typing and pasting.
 */
#include "controls_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "support/wait.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_li.h"
#include "ui_kit/widgets/w_text.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

namespace {

class CollapsedTextFieldTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The default label is compared with an English literal, so the language is fixed before
        // any field is made.
        useEnglishTexts();
    }

    // Builds a field on the fixture's document, which it only borrows: the text outlives the
    // returned field. A missing label leaves the field to use its default one.
    std::unique_ptr<CollapsedTextField> make(bool visible, std::optional<QString> label = std::nullopt)
    {
        auto field = std::make_unique<CollapsedTextField>(CollapsedTextField::Params {
            .instructionVisible = visible,
            .controller = &document,
            .label = std::move(label),
            .placeholderBuilder =
                [] {
                    return new CollapsedTextFieldPlaceholder(
                        QString("Example"), { QString("Keep it short"), QString("Focus on the numbers") });
                },
        });
        field->resize(400, 300);
        showOffscreen(field.get());
        // A widget can only gain keyboard focus in the active window, and offscreen nothing else
        // makes it active.
        QApplication::setActiveWindow(field.get());
        return field;
    }

    QTextDocument document;
};

} // namespace

TEST_F(CollapsedTextFieldTest, CollapsedItIsOneLineThatExpandsAndFocusesOnTap)
{
    auto field = make(false);
    EXPECT_FALSE(field->isExpanded());
    // The editor does not exist until the box is expanded, so callers have to expect null here.
    EXPECT_EQ(field->field(), nullptr);
    const WText* label = field->box()->findChild<WText*>(QStringLiteral("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Instruction");
    EXPECT_EQ(field->box()->look().padding, QMarginsF(12_w, 12_w, 15_w, 12_w));
    EXPECT_EQ(field->box()->look().color, myColorTheme().neutral9);
    EXPECT_TRUE(field->box()->look().tappable);

    QTest::mouseClick(field->box(), Qt::LeftButton, {}, field->box()->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(field->isExpanded());
    ASSERT_NE(field->field(), nullptr);
    EXPECT_EQ(field->box()->look().padding, QMarginsF(16_w, 12_h, 16_w, 12_h));
    // Once open, the box no longer takes taps; clicks are meant for the editor.
    EXPECT_FALSE(field->box()->look().tappable);
    // Focused after the next frame.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // Requests a repaint on each poll, because focus is taken after a frame and an idle window
        // might not draw one.
        field->update();
        return field->field()->hasFocus();
    }));
    // The caller's document is the field's.
    EXPECT_EQ(field->field()->document(), &document);
    // Six lines exactly.
    EXPECT_EQ(
        field->field()->height(), CollapsedTextField::kLines * QFontMetrics(field->field()->font()).lineSpacing());
}

TEST_F(CollapsedTextFieldTest, ItStartsExpandedAndItsLookFollowsTheMode)
{
    {
        // The inner scope destroys this field before the mode is switched.
        auto field = make(true, QString("Customize"));
        EXPECT_TRUE(field->isExpanded());
        EXPECT_NE(field->field(), nullptr);
    }
    auto dark = darkMode();
    EXPECT_EQ(CollapsedTextField::resolveLook(false).fill, myColorTheme().neutral1.withOpacity(0.1));
    EXPECT_EQ(CollapsedTextField::resolveLook(true).radius, 8_r);
}

TEST_F(CollapsedTextFieldTest, ThePlaceholderShowsWhileTheFieldIsEmpty)
{
    auto field = make(true);
    QWidget* placeholder = field->placeholder();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
    // The placeholder lies over the editor, so it must let clicks through for the editor to
    // receive them.
    EXPECT_TRUE(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));

    QTest::keyClicks(field->field(), "a");
    EXPECT_FALSE(placeholder->isVisible());
    QTest::keyClick(field->field(), Qt::Key_Backspace);
    EXPECT_TRUE(placeholder->isVisible());
    // Changes the document directly instead of typing, so the placeholder has to follow the
    // document and not key presses.
    document.setPlainText("from the caller");
    EXPECT_FALSE(placeholder->isVisible());
    document.clear();
    EXPECT_TRUE(placeholder->isVisible());
}

TEST_F(CollapsedTextFieldTest, InputPastTenThousandIsCutOff)
{
    using Cut = CollapsedTextField::Cut;
    struct Case {
        const char* name;
        int length, position, inserted;
        Cut expected;
    };
    // The cut is a start and an end position. With length 10005 the text is 5 over, and an
    // insertion of 10 at 20 ends at 30, so 25 to 30 goes. With 10010 the excess of 10 is larger
    // than the insertion of 3, so the cut falls on the end, 10000 to 10010.
    const Case cases[] = {
        { "fits", 10000, 9999, 1, {} },
        { "one typed past the end", 10001, 10000, 1, { 10000, 10001 } },
        { "a paste in the middle keeps its start", 10005, 20, 10, { 25, 30 } },
        { "overflow longer than the insertion: the end goes", 10010, 0, 3, { 10000, 10010 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollapsedTextField::cutFor(c.length, 10000, c.position, c.inserted), c.expected) << c.name;

    auto field = make(true);
    // Leaves room for exactly one character: y fits as the 10000th and z is removed.
    document.setPlainText(QString(9999, 'x'));
    field->field()->moveCursor(QTextCursor::End);
    QTest::keyClicks(field->field(), "yz");
    EXPECT_EQ(document.toPlainText().size(), 10000);
    EXPECT_TRUE(document.toPlainText().endsWith('y'));

    // A paste in the middle keeps the text after it and the start of the paste.
    QTextCursor cursor(&document);
    cursor.setPosition(10);
    field->field()->setTextCursor(cursor);
    // The document is already full, so six more characters make 10006. The excess equals the
    // insertion and the cut is 10 to 16, the whole paste, which is why position 10 still holds an
    // x.
    field->field()->insertPlainText("PASTED");
    EXPECT_EQ(document.toPlainText().size(), 10000);
    EXPECT_EQ(document.toPlainText().mid(10, 1), "x");
    EXPECT_TRUE(document.toPlainText().endsWith('y'));
}

TEST_F(CollapsedTextFieldTest, ThePlaceholderBlockIsIndentedByItsHeading)
{
    EXPECT_DOUBLE_EQ(CollapsedTextFieldPlaceholder::horizontalPadding(QString("Example")), 1.5_w);
    EXPECT_DOUBLE_EQ(CollapsedTextFieldPlaceholder::leftShift(QString("Example")), 0);
    EXPECT_DOUBLE_EQ(CollapsedTextFieldPlaceholder::horizontalPadding(std::nullopt), 0);
    // A null string shifts the block just as a missing heading does.
    EXPECT_DOUBLE_EQ(CollapsedTextFieldPlaceholder::leftShift(QString()), 2.5_w);

    CollapsedTextFieldPlaceholder withTitle(QString("Example"), { "One", "Two" });
    withTitle.resize(300, 200);
    showOffscreen(&withTitle);
    EXPECT_EQ(withTitle.column()->x(), 0);
    const QList<WLi*> bullets = withTitle.findChildren<WLi*>();
    ASSERT_EQ(bullets.size(), 2);
    EXPECT_EQ(bullets[0]->textView()->text(), "One");
    EXPECT_EQ(bullets[0]->gap(), 0);
    // Widget sizes are whole pixels, so the scaled value is rounded in the same way before
    // comparing.
    EXPECT_EQ(bullets[0]->leading()->width(), int(std::lround(20_w)));
    EXPECT_EQ(bullets[0]->textView()->effectiveColor(),
        myTextTheme().titleMedium.color.value_or(myColorTheme().text).withOpacity(0.4).toQColor());

    CollapsedTextFieldPlaceholder bare(std::nullopt, { "Only" });
    bare.resize(300, 200);
    showOffscreen(&bare);
    // Without a heading the column starts at a negative x, to the left of the placeholder's own
    // edge.
    EXPECT_EQ(bare.column()->x(), -int(std::lround(2.5_w)));
}
