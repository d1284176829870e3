// What the Markdown view makes of its text, read from the formats of its documents.
#include "export_fixture.h"

#include "export/view/md_block_view.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextTable>

using namespace exporttest;

namespace {

// A stretch of text that shares one character format. Where the format changes a new run begins,
// so the tests can read the formatting from where the runs are cut.
struct MdRun {
    QString text;
    QTextCharFormat format;
};

// The runs of every block of the view, in order.
QList<MdRun> runsOf(const MyMarkdown& view)
{
    QList<MdRun> runs;
    for (int i = 0; i < view.blockCount(); ++i) {
        for (QTextBlock block = view.blockDocument(i)->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                QString text = it.fragment().text();
                // Qt stores a line break inside a paragraph as U+2028. It is turned into "\n" so
                // that the expected texts can be written plainly.
                text.replace(QChar::LineSeparator, QLatin1Char('\n'));
                runs.append({ text, it.fragment().charFormat() });
            }
        }
    }
    return runs;
}

// Nothing is put between runs or blocks, so two paragraphs "a" and "b" would read "ab".
QString joined(const QList<MdRun>& runs)
{
    QString text;
    for (const MdRun& run : runs)
        text += run.text;
    return text;
}

// Finds the first run whose whole text is equal, not one that merely contains it, and gives null
// if there is none. The pointer leads into the list passed in, so that list has to outlive it.
const MdRun* runWith(const QList<MdRun>& runs, const QString& text)
{
    for (const MdRun& run : runs) {
        if (run.text == text)
            return &run;
    }
    return nullptr;
}

class MdViewFormat : public ViewTest { };

} // namespace

TEST_F(MdViewFormat, ABoldRunEndingInAFullWidthColonClosesBeforeTheColon)
{
    MyMarkdown view(QStringLiteral("**word\uFF1A**more"), options());
    const QList<MdRun> runs = runsOf(view);
    ASSERT_NE(runWith(runs, QStringLiteral("word")), nullptr) << dumpView(view).toStdString();
    EXPECT_EQ(runWith(runs, QStringLiteral("word"))->format.fontWeight(), 600);
    // The colon and the word after it are one run, which shows that they share the same format.
    ASSERT_NE(runWith(runs, QStringLiteral("\uFF1Amore")), nullptr) << dumpView(view).toStdString();
    EXPECT_EQ(runWith(runs, QStringLiteral("\uFF1Amore"))->format.fontWeight(), QFont::Normal);
}

TEST_F(MdViewFormat, UnderlineTags)
{
    struct Case {
        const char* markdown;
        const char* text; // what the paragraph reads
        const char* underlined; // the underlined run, or nothing
    };
    // An empty pair, capital letters and a pair inside code all leave the tags as readable text. A
    // pair may reach over a line break within the paragraph.
    const Case cases[] = {
        { "a<u>b</u>c", "abc", "b" },
        { "a<u></u>c", "a<u></u>c", nullptr },
        { "x <u>one\ntwo</u> y", "x one\ntwo y", "one\ntwo" },
        { "<U>x</U>", "<U>x</U>", nullptr },
        { "`<u>code</u>`", "<u>code</u>", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        MyMarkdown view(QString::fromUtf8(c.markdown), options());
        const QList<MdRun> runs = runsOf(view);
        EXPECT_EQ(joined(runs), QString::fromUtf8(c.text));
        for (const MdRun& run : runs) {
            // Runs other than the named one must not be underlined, and with no name given this
            // holds for all of them.
            const bool expected = c.underlined && run.text == QString::fromUtf8(c.underlined);
            EXPECT_EQ(run.format.fontUnderline(), expected) << run.text.toStdString();
        }
    }
}

TEST_F(MdViewFormat, LineBreakTags)
{
    // Only "<br>" and "<br />" in exactly this spelling break the line. A line break in the source
    // right after the tag does not add a second one.
    const std::pair<const char*, const char*> cases[] = {
        { "a<br>b", "a\nb" },
        { "a<br> b", "a\nb" }, // the blank after the tag is taken
        { "a<br>\nb", "a\nb" },
        { "a<br />b", "a\nb" },
        { "a<br/>b", "a<br/>b" },
        { "a<BR>b", "a<BR>b" },
        { "a<br  />b", "a<br  />b" },
    };
    for (const auto& [markdown, text] : cases) {
        SCOPED_TRACE(markdown);
        MyMarkdown view(QString::fromUtf8(markdown), options());
        EXPECT_EQ(joined(runsOf(view)), QString::fromUtf8(text));
    }
}

TEST_F(MdViewFormat, StruckTextHoldingABoldWordIsOneRunWithoutBold)
{
    MyMarkdown view(QStringLiteral("~~struck **bold** text~~ after"), options());
    const QList<MdRun> runs = runsOf(view);
    // Two runs mean that the bold word left no cut in the struck text; with its own weight it
    // would have split that text into three.
    ASSERT_EQ(runs.size(), 2) << dumpView(view).toStdString();
    EXPECT_EQ(runs[0].text, QStringLiteral("struck bold text"));
    EXPECT_TRUE(runs[0].format.fontStrikeOut());
    EXPECT_EQ(runs[0].format.fontWeight(), QFont::Normal);
    EXPECT_FALSE(runs[1].format.fontStrikeOut());
    // A single "~" pair is no strike-through: ranges such as 1~2 stay text.
    MyMarkdown range(QStringLiteral("1~2 and 3~4"), options());
    EXPECT_FALSE(runsOf(range)[0].format.fontStrikeOut());
}

TEST_F(MdViewFormat, BoldKeepsNestedFormattingAndTheStrongSizeInsideAHeading)
{
    MyMarkdown view(QStringLiteral("## Head **bold *both***"), options());
    const QList<MdRun> runs = runsOf(view);
    ASSERT_NE(runWith(runs, QStringLiteral("both")), nullptr) << dumpView(view).toStdString();
    EXPECT_TRUE(runWith(runs, QStringLiteral("both"))->format.fontItalic());
    // Bold and italic add up: the inner word keeps the weight of the bold text around it.
    EXPECT_EQ(runWith(runs, QStringLiteral("both"))->format.fontWeight(), 600);
    // The heading is 17 (15 × 17 / 15), bold text inside it the strong style's 15.
    EXPECT_NEAR(runWith(runs, QStringLiteral("Head "))->format.font().pointSizeF() * 96 / 72, 17, 0.01);
    // The run ends in a blank because the italic word after it starts a new one. Fonts hold
    // points, so the size is turned into pixels at 96 to the inch: 11.25 points × 96 / 72 is 15.
    EXPECT_NEAR(runWith(runs, QStringLiteral("bold "))->format.font().pointSizeF() * 96 / 72, 15, 0.01);
}

TEST_F(MdViewFormat, ASizeLessBaseStyleDerivesListsAndHeadingsFromTheFallbacks)
{
    MyMarkdown view(QStringLiteral("- item\n\n#### four\n\n## two"), options(std::nullopt));
    // One block each for the list, the fourth-level heading and the second-level heading, in the
    // order of the note; the indexes below rely on it.
    ASSERT_EQ(view.blockCount(), 3);
    const QTextBlockFormat item = view.blockDocument(0)->begin().blockFormat();
    // The fallback size of 12 gives 12 × 1.3 + 8 = 23.6. The tolerance only allows for rounding.
    EXPECT_NEAR(item.leftMargin(), 12 * 1.3 + 8, 1e-9);
    const QTextCharFormat four = view.blockDocument(1)->begin().begin().fragment().charFormat();
    EXPECT_NEAR(four.font().pointSizeF() * 96 / 72, 15, 0.01);
    const QTextCharFormat two = view.blockDocument(2)->begin().begin().fragment().charFormat();
    EXPECT_NEAR(two.font().pointSizeF() * 96 / 72, 17, 0.01);
    // The value reads alpha, red, green, blue, so the leading FF means fully opaque.
    EXPECT_EQ(two.foreground().color().rgba(), 0xFFEBA907);
}

TEST_F(MdViewFormat, AFiveColumnTableFixesTheFirstFourColumnsAndScrollsSideways)
{
    MyMarkdown view(
        QStringLiteral("| a | b | c | d | e |\n|---|---|:-:|---|---|\n| 1 | 2 | 3 | 4 | five |"), options());
    ASSERT_EQ(view.blockCount(), 1);
    ASSERT_NE(qobject_cast<MdTableView*>(view.blockView(0)), nullptr);
    QTextTable* table = nullptr;
    // Keeps the first table found among the frames directly below the root; later frames no longer
    // change it.
    for (QTextFrame* frame : view.blockDocument(0)->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(frame);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), 5);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 5);
    // The width follows the screen, with 50 as the least: a screen width of 1000 gives 440, while
    // one of 100 would give 44 and is raised to 50.
    const double expected = std::max(50.0, 0.44 * WScreenUtil::instance().screenWidth());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(widths[i].type(), QTextLength::FixedLength);
        EXPECT_DOUBLE_EQ(widths[i].rawValue(), expected);
    }
    EXPECT_EQ(widths[4].type(), QTextLength::VariableLength);
    // Row 0 is the header, so this is the first cell of the body.
    const QTextTableCellFormat cell = table->cellAt(1, 0).format().toTableCellFormat();
    EXPECT_EQ(cell.leftPadding(), 8);
    EXPECT_EQ(cell.topPadding(), 4);
    // The mask drops the vertical bits of the alignment, leaving only the centring asked for by
    // ":-:" in the third column.
    EXPECT_EQ(table->cellAt(1, 2).firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
        Qt::AlignHCenter);
    // Wider than a narrow column: it scrolls inside its own area.
    view.resize(400, 300);
    // The four fixed columns alone take 4 × the expected width, and the fifth comes on top. The
    // cast relies on the type check made at the start of the test.
    EXPECT_GT(static_cast<MdTableView*>(view.blockView(0))->table()->naturalWidth(), 4 * expected);
}

TEST_F(MdViewFormat, CodeFencesFollowTheConfiguration)
{
    const QString text = QStringLiteral("```markdown\n# Title\n```");
    struct Case {
        const char* name;
        std::optional<nlohmann::ordered_json> config; // nullopt: no holder mounted
        bool fenceKept;
    };
    // An absent key acts like true once a configuration is mounted, but with no holder at all the
    // fence is kept.
    const Case cases[] = {
        { "key true", nlohmann::ordered_json { { "remove_markdown_code_block", true } }, false },
        { "key absent", nlohmann::ordered_json::object(), false },
        { "key false", nlohmann::ordered_json { { "remove_markdown_code_block", false } }, true },
        { "no holder", std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mounted before the view is built, so that the view finds the configuration of its own
        // case.
        mountConfig(c.config);
        MyMarkdown view(text, options());
        ASSERT_EQ(view.blockCount(), 1);
        const QTextBlock block = view.blockDocument(0)->begin();
        // The block carries this property exactly when the fence was kept as code. When it was
        // removed, the "#" inside is read as a heading and disappears from the text.
        EXPECT_EQ(block.blockFormat().hasProperty(QTextFormat::UserProperty + 4), c.fenceKept);
        EXPECT_EQ(block.text(), c.fenceKept ? QStringLiteral("# Title") : QStringLiteral("Title"));
        // Resets the fixture by hand so that no configuration reaches the next case. The SetUp
        // that follows leaves it ready for the TearDown the framework runs at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(MdViewFormat, ALinkTapReportsItsTargetAndUnsafeTargetsAreNoLinks)
{
    QStringList taps;
    MyMarkdownOptions o = options();
    // Set before the view is built, because the options are handed over in the constructor.
    o.onTapLink = [&](const QString& target) { taps.append(target); };
    MyMarkdown view(QStringLiteral("see [the docs](https://example.com/docs) or [bad](javascript:alert(1))"), o);
    view.resize(600, 200);
    // Lets the widget go through showing and layout without a window appearing on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Handles the events waiting after show, so that the block has its size before its width is
    // read below.
    QCoreApplication::processEvents();
    auto* block = qobject_cast<MdBlockView*>(view.blockView(0));
    ASSERT_NE(block, nullptr);
    QPoint onLink;
    for (int x = 0; x < block->width() && onLink.isNull(); ++x) {
        if (!block->document()->documentLayout()->anchorAt(QPointF(x, 8)).isEmpty())
            onLink = QPoint(x, 8);
    }
    ASSERT_FALSE(onLink.isNull());
    QTest::mouseClick(block, Qt::LeftButton, {}, onLink);
    // Comparing the whole list also shows that one click reports the target once.
    EXPECT_EQ(taps, QStringList { QStringLiteral("https://example.com/docs") });

    const QList<MdRun> runs = runsOf(view);
    // The unsafe link keeps its text, as plain text.
    ASSERT_TRUE(joined(runs).endsWith(QStringLiteral(" or bad")));
    // The line before has shown that the text ends in "bad", so there is a last run and it holds
    // the refused link's words.
    EXPECT_FALSE(runs.last().format.isAnchor());
    EXPECT_EQ(runWith(runs, QStringLiteral("the docs"))->format.foreground().color().rgba(), 0xFF588BFB);
}
