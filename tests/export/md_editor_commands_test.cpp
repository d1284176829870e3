// The app's Markdown editor: each formatting command over a caret or a selection, and what an
// edit leaves alone.
#include "md_editor_fixture.h"

#include "export/editor/md_edit_commands.h"
#include "export/editor/md_plain_editor.h"
#include "support/golden.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace mdeditortest;

namespace {

// A text with its selection marked: "|" a caret, "[" and "]" a selection.
struct MdMarked {
    QString text;
    // Offsets into the text without its marks; equal values mean a caret.
    int start = 0;
    int end = 0;
};

// Needs either one "|" or a pair of brackets. The first ones found count as the marks, so a text
// with a "|" or "[" of its own can't be written in this form.
MdMarked mdUnmark(QString marked)
{
    MdMarked out;
    if (const qsizetype caret = marked.indexOf(QLatin1Char('|')); caret >= 0) {
        out.start = out.end = int(caret);
        marked.remove(caret, 1);
    } else {
        // The opening bracket is removed before the closing one is looked up, so both offsets fit
        // the unmarked text: "Hello [world]" gives 6 and 11.
        out.start = int(marked.indexOf(QLatin1Char('[')));
        marked.remove(out.start, 1);
        out.end = int(marked.indexOf(QLatin1Char(']')));
        marked.remove(out.end, 1);
    }
    out.text = marked;
    return out;
}

// The inverse of mdUnmark, so that an expected result can be written, and shown on failure, with
// its selection in place.
QString mdMark(const QString& text, int start, int end)
{
    QString out = text;
    if (start == end)
        return out.insert(start, QLatin1Char('|'));
    // The closing bracket goes in first. Inserting at the start first would push the end one
    // character to the right.
    out.insert(end, QLatin1Char(']'));
    return out.insert(start, QLatin1Char('['));
}

// Gives an empty string when the note can't be read.
QString mdFixture()
{
    QFile file(testsupport::fixturePath(QStringLiteral("export/md_editor_note.md")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Adds nothing to the base fixture; it gives the TEST_F cases below a suite name of their own.
class MdEditorCommandsTest : public MdEditorFixture { };

} // namespace

// Runs the planning step alone, on strings and offsets, with no editor widget. Each row gives the
// text and selection before a command and both after it, so a correct text with a misplaced caret
// fails as well.
TEST(MdEditCommandsTable, EachCommandOverCaretAndSelection)
{
    // Rows that fix less obvious rules: italic at a caret inside bold adds its own pair and does
    // not take one of bold's stars, and the star of a "* item" list is no italic sign. Bullets
    // skip empty lines, and numbering counts up from 1 over the selected lines. A selection that
    // ends right after a line break leaves the next line alone, so "[one\n]two" quotes "one" only.
    const struct {
        const char* method;
        const char* before;
        const char* after;
    } cases[] = {
        // Headings: set on the line, replacing another level.
        { "insertH2", "Title|", "## Title|" },
        { "insertH2", "#### Ti|tle", "## Ti|tle" },
        { "insertH2", "## Ti|tle", "## Ti|tle" },
        { "insertH2", "#Hashtag|", "## #Hashtag|" },
        { "insertH2", "one\n[two\nthree]\nfour", "one\n## [two\n## three]\nfour" },
        { "insertH4", "## Ti|tle", "#### Ti|tle" },
        { "insertH4", "|", "#### |" },
        // Bold, italic and underline wrap a selection or take their signs off it.
        { "insertBold", "Hello [world]", "Hello **[world]**" },
        { "insertBold", "Hello **[world]**", "Hello [world]" },
        { "insertBold", "Hello [**world**]", "Hello [world]" },
        { "insertBold", "***[both]***", "*[both]*" },
        { "insertBold", "Hello |", "Hello **|**" },
        { "insertBold", "Say **bo|ld** now", "Say bo|ld now" },
        { "insertBold", "**a** and b|", "**a** and b**|**" },
        { "insertItalic", "Hello [world]", "Hello *[world]*" },
        { "insertItalic", "Hello *[world]*", "Hello [world]" },
        { "insertItalic", "Hello **[world]**", "Hello ***[world]***" },
        { "insertItalic", "Say *it|al* now", "Say it|al now" },
        { "insertItalic", "Say **bo|ld** now", "Say **bo*|*ld** now" },
        { "insertItalic", "* item |", "* item *|*" },
        { "insertUnderline", "Hello [world]", "Hello <u>[world]</u>" },
        { "insertUnderline", "Hello <u>[world]</u>", "Hello [world]" },
        { "insertUnderline", "Hello [<u>world</u>]", "Hello [world]" },
        { "insertUnderline", "Say <u>un|der</u> now", "Say un|der now" },
        { "insertUnderline", "<u>a</u> b|", "<u>a</u> b<u>|</u>" },
        // Lists and quotes: every line of the selection, or the marker off again.
        { "insertBullet", "Milk|", "- Milk|" },
        { "insertBullet", "- Milk|", "Milk|" },
        { "insertBullet", "1. Milk|", "- Milk|" },
        { "insertBullet", "  Nested|", "  - Nested|" },
        { "insertBullet", "[Milk\n\nEggs]", "- [Milk\n\n- Eggs]" },
        { "insertNumber", "[Milk\nEggs\nBread]", "1. [Milk\n2. Eggs\n3. Bread]" },
        { "insertNumber", "[1. Milk\n2. Eggs]", "[Milk\nEggs]" },
        { "insertNumber", "- Milk|", "1. Milk|" },
        { "insertQuote", "Wise words|", "> Wise words|" },
        { "insertQuote", "> Wise words|", "Wise words|" },
        { "insertQuote", "[one\ntwo]", "> [one\n> two]" },
        { "insertQuote", "[one\n]two", "> [one\n]two" },
        // Text replaces the selection.
        { "insertText", "Hello| world", "Hello\n| world" },
        { "insertText", "Hello [big] world", "Hello \n| world" },
    };
    for (const auto& item : cases) {
        const MdMarked before = mdUnmark(QString::fromUtf8(item.before));
        // Every command gets this payload, but only the insertText rows expect its line break in
        // the result, with the caret placed after it.
        const QVariantMap payload { { QStringLiteral("content"), QStringLiteral("\n") } };
        const std::optional<MdEdit> edit
            = MdEditCommands::plan(QLatin1String(item.method), before.text, before.start, before.end, payload);
        // With no edit planned, the text and selection are compared as they were. A row whose two
        // sides are equal, such as insertH2 on "## Ti|tle", therefore passes with no edit or with
        // one that changes nothing.
        const QString after = edit ? mdMark(MdEditCommands::applied(before.text, *edit), edit->selStart, edit->selEnd)
                                   : mdMark(before.text, before.start, before.end);
        EXPECT_EQ(after, QString::fromUtf8(item.after)) << item.method << " on " << item.before;
    }
    // At this level, known commands that don't edit and unknown names look the same; the editor
    // tells them apart, as the next test shows.
    for (const char* method : { "focus", "hideKeyboard", "applyStyles", "unknown" })
        EXPECT_EQ(MdEditCommands::plan(QLatin1String(method), QStringLiteral("x"), 0, 1), std::nullopt) << method;
}

TEST_F(MdEditorCommandsTest, CommandsAnswerTheWholeTextAndLeaveTheRestOfTheNoteAsItWas)
{
    const QString note = mdFixture();
    ASSERT_FALSE(note.isEmpty());
    MdPlainEditor editor({ .md = note, .theme = QStringLiteral("light") });
    EXPECT_EQ(editor.text(), note) << "a note round-trips unchanged";
    QSignalSpy changes(&editor, &WMdEditorChannel::onMdChange);

    // Bold on "Monday"'s line: only the selected word changes.
    const int at = int(note.indexOf(QStringLiteral("team")));
    // Selects the four letters of "team" at its first place in the note.
    editor.select(at, at + 4);
    const QVariant reply = await(editor.send(QStringLiteral("insertBold"), {}));
    // The expected note is built by plain string replacement, so a single character changed
    // anywhere else fails the comparison.
    QString expected = note;
    expected.replace(at, 4, QStringLiteral("**team**"));
    EXPECT_EQ(reply.toString(), expected);
    EXPECT_EQ(editor.text(), expected);
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), expected);

    // A heading on the quote's first line; the rest stays.
    const int quote = int(expected.indexOf(QStringLiteral("> A quote")));
    // The position was looked up in the edited text, as the four added stars have moved everything
    // after them. The caret sits four characters in, before "quote", yet the heading sign must go
    // to the start of the line, in front of the quote sign.
    editor.select(quote + 4, quote + 4);
    const QString headed = await(editor.send(QStringLiteral("insertH4"), {})).toString();
    expected.replace(quote, 0, QStringLiteral("#### "));
    EXPECT_EQ(headed, expected);
    EXPECT_EQ(changes.size(), 2);

    // Commands that change nothing answer the text and report no change; unknown ones answer
    // nothing.
    EXPECT_EQ(await(editor.send(QStringLiteral("applyStyles"), {})).toString(), expected);
    // Answering with the text shows that "focus" is a known command, although it edits nothing.
    EXPECT_EQ(await(editor.send(QStringLiteral("focus"), {})).toString(), expected);
    // An invalid variant, not an empty text, is the sign of an unknown command.
    EXPECT_FALSE(await(editor.send(QStringLiteral("somethingElse"), {})).isValid());
    // The spy counts from its creation, so 2 still stands for the bold and the heading edits
    // alone.
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(MdEditorCommandsTest, EachKeystrokeReportsTheWholeTextOnce)
{
    const QString note = mdFixture();
    MdPlainEditor editor({ .md = note, .theme = QStringLiteral("dark") });
    EXPECT_TRUE(editor.isDark());
    editor.resize(600, 400);
    QSignalSpy changes(&editor, &WMdEditorChannel::onMdChange);
    const int at = int(note.indexOf(QStringLiteral("raw HTML")));
    editor.select(at, at);
    // Sends five separate keys, "very" and a space, so five change reports are due, one for each
    // key and none extra from restyling the text.
    QTest::keyClicks(editor.editor(), QStringLiteral("very "));
    QString expected = note;
    expected.insert(at, QStringLiteral("very "));
    ASSERT_EQ(changes.size(), 5);
    // The last report carries the whole note, not just the typed character.
    EXPECT_EQ(changes.at(4).at(0).toString(), expected);
    EXPECT_EQ(editor.text(), expected);
    QTest::keyClick(editor.editor(), Qt::Key_Backspace);
    // After typing, the caret stands at at + 5, so Backspace takes away the space at at + 4.
    expected.remove(at + 4, 1);
    ASSERT_EQ(changes.size(), 6);
    EXPECT_EQ(changes.at(5).at(0).toString(), expected);
    // Moving the caret is no edit.
    QTest::keyClick(editor.editor(), Qt::Key_Left);
    // The count stays at 6: five typed keys and one Backspace.
    EXPECT_EQ(changes.size(), 6);
}

TEST_F(MdEditorCommandsTest, TheHighlighterStylesTheSourceInTheThemeColours)
{
    MdPlainEditor light({ .md = QStringLiteral("## Heading\n\n**bold** and *it* and <u>u</u>\n- item\n> quote"),
        .theme = QStringLiteral("light") });
    const MdEditorPalette palette = light.highlighter()->palette();
    EXPECT_EQ(palette, MdEditorPalette::of(false));
    EXPECT_EQ(palette.text, myColorTheme().text);
    // The dark palette must have another text colour, or the comparison with the light one above
    // could hold for either theme.
    EXPECT_NE(MdEditorPalette::of(true).text, palette.text);
    QTextDocument* document = light.editor()->document();
    // Reads the formats laid over a block's layout, which is where a Qt syntax highlighter puts
    // its styles; the document's own character formats stay untouched. A position that no range
    // covers gives a default format, so the expectations below fail there.
    const auto formatAt = [&](int block, int column) {
        const QTextBlock b = document->findBlockByNumber(block);
        for (const QTextLayout::FormatRange& range : b.layout()->formats())
            if (column >= range.start && column < range.start + range.length)
                return range.format;
        return QTextCharFormat();
    };
    // Block and column count from 0, and the empty line is block 1. Column 4 of "## Heading" is
    // the "e", inside the title, while column 0 below is the sign itself.
    EXPECT_DOUBLE_EQ(formatAt(0, 4).fontPointSize(), palette.fontSize * MdSyntaxHighlighter::headingScale(2));
    EXPECT_EQ(formatAt(0, 0).foreground().color(), palette.marker.toQColor());
    // In block 2, column 3 is the "o" of "bold", column 15 the "t" of "it" and column 25 the "u"
    // between its tags, so the styled words are tested and not their signs.
    EXPECT_EQ(formatAt(2, 3).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(2, 15).fontItalic());
    EXPECT_TRUE(formatAt(2, 25).fontUnderline());
    EXPECT_EQ(formatAt(3, 0).foreground().color(), palette.accent.toQColor());
    // Column 3 lies in the quoted words, after the sign and its space.
    EXPECT_EQ(formatAt(4, 3).foreground().color(), palette.quote.toQColor());
}
