// Markdown to styled HTML: the document tree, both text forms and the built-in style sheets.
#include "export_fixture.h"

#include "export/html/html_node.h"
#include "export/html/md_css_rules.h"
#include "export/html/md_inline_styler.h"
#include "export/md_export_services.h"
#include "export/md_to_html_utils.h"
#include "support/code_fence_cases.h"
#include "support/golden.h"

#include <QDir>
#include <QRegularExpression>

using namespace exporttest;

namespace {

// Takes the literal as UTF-8 and converts it on the calling thread. With true the styles come back
// as style attributes on the elements, with false as one style sheet in the head.
std::string html(const char* markdown, bool inlineStyles)
{
    return MdToHtmlUtils::toHtmlText(QString::fromUtf8(markdown), inlineStyles);
}

// A plain, case-sensitive match anywhere in the text. An empty part would be found in every text,
// so give it something that can be absent.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Compares with a golden file under tests/fixtures/export.
void expectGolden(const std::string& actual, const QString& name)
{
    testsupport::expectGolden(actual, QStringLiteral("export/") + name);
}

} // namespace

TEST(MdToHtml, GoldenFilesOfOneNoteInBothForms)
{
    const QString note = readFixture(QStringLiteral("note.md"));
    // Stops here on an empty note, since the golden files would otherwise be compared with the
    // conversion of nothing.
    ASSERT_FALSE(note.isEmpty());
    expectGolden(MdToHtmlUtils::toHtmlText(note, true), QStringLiteral("note.inline.html"));
    expectGolden(MdToHtmlUtils::toHtmlText(note, false), QStringLiteral("note.sheet.html"));
    // The task runs the same conversion.
    const QString viaTask = testsupport::await(MdToHtmlUtils::instance().markdownToHtmlString(note, false));
    // Compared with the direct call and not with the golden file, so a failure on this line alone
    // points at the task and not at the conversion.
    EXPECT_EQ(viaTask.toStdString(), MdToHtmlUtils::toHtmlText(note, false));
}

// Every kind of element the converter makes, in the places the style rules tell apart (first and
// last children, neighbours, nesting, alternate rows, own styles): the styled text is pinned byte
// for byte, so a faster styler or writer cannot change it.
TEST(MdToHtml, GoldenFilesOfEveryStyledElement)
{
    const QString note = readFixture(QStringLiteral("styled.md"));
    ASSERT_FALSE(note.isEmpty());
    expectGolden(MdToHtmlUtils::toHtmlText(note, true), QStringLiteral("styled.inline.html"));
    expectGolden(MdToHtmlUtils::toHtmlText(note, false), QStringLiteral("styled.sheet.html"));
}

TEST(MdToHtml, TheDocumentTreeHasHeadBodyAndHeadingIds)
{
    // The repeated title checks that ids stay unique: the second gets "-1" added. The sup tag with
    // an attribute is not the bare tag, so it must end up as text.
    const auto document = testsupport::await(MdToHtmlUtils::instance().markdownToHtml(
        QStringLiteral("# Hello World\n\n## Hello World\n\ntext <sub>2</sub> <kbd>K</kbd> <sup x=1>no</sup>")));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->html()->firstChild(), document->head());
    EXPECT_EQ(document->head()->nextSibling(), document->body());
    const std::vector<HtmlNode*> children = document->body()->children();
    std::vector<HtmlNode*> elements;
    // Children that are not elements are left out, so that the indexes below count elements only.
    for (HtmlNode* child : children) {
        if (child->isElement())
            elements.push_back(child);
    }
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0]->tag(), HtmlTag::h1);
    EXPECT_EQ(elements[0]->attributeText("id"), QStringLiteral("hello-world"));
    EXPECT_EQ(elements[1]->attributeText("id"), QStringLiteral("hello-world-1"));
    std::string paragraph;
    // The walk reports what lies below the paragraph and not the paragraph itself, so "p" is
    // missing from the expected names. So is "sup", because that tag was kept as text.
    htmlForEachElement(elements[2], [&](HtmlNode* element) { paragraph += std::string(element->tagName()) + ' '; });
    EXPECT_EQ(paragraph, "sub kbd ");
    EXPECT_EQ(elements[2]->textContent(), QStringLiteral("text 2 K <sup x=1>no</sup>"));
}

TEST(MdToHtml, HeadingIdsKeepLettersDigitsDashesAndUnderscores)
{
    // Letters are lowered, also outside ASCII, and each space becomes a dash of its own. Dropping
    // a sign between two spaces therefore leaves two dashes: "Code x < y" loses the "<" and reads
    // "code-x--y".
    const std::pair<const char*, const char*> cases[] = {
        { "# Hello, World!", "hello-world" },
        { "# A_b-C 9", "a_b-c-9" },
        { "# Code `x < y`", "code-x--y" },
        { "# \u00DCn\u00EFcode Title", "\u00FCn\u00EFcode-title" },
        { "# x \u2014 y", "x--y" },
        { "# !!!", "" },
    };
    for (const auto& [markdown, id] : cases) {
        SCOPED_TRACE(markdown);
        const auto document = MdToHtmlUtils::toDocument(QString::fromUtf8(markdown));
        const HtmlNode* heading = document->body()->firstElementChild();
        ASSERT_NE(heading, nullptr);
        // The attribute may be missing, which gives a null pointer. A heading with no usable
        // character, such as "!!!", passes with either no id or an empty one.
        const std::string* value = heading->attribute("id");
        EXPECT_EQ(value ? *value : std::string(), id);
    }
}

TEST(MdToHtml, TaskItemsInBothForms)
{
    const char* tasks = "- [x] done\n- [ ] open\n";
    for (const bool inlineStyles : { true, false }) {
        const std::string text = html(tasks, inlineStyles);
        EXPECT_TRUE(contains(text, "<li class=\"task-list-item checked\""));
        EXPECT_TRUE(contains(text, "<input type=\"checkbox\" disabled=\"true\" checked=\"true\""));
        // The quote right after the class name matters: the done item goes on with " checked"
        // there, so only the open item can match.
        EXPECT_TRUE(contains(text, "<li class=\"task-list-item\""));
    }
    const std::string inlined = html(tasks, true);
    // The done item: the check mark and two no-break spaces as its marker; every box hidden.
    EXPECT_TRUE(contains(inlined, "list-style-type:'\u2713&nbsp;&nbsp;';\">"));
    // The input following directly shows that the circle ends the item's own style and that the
    // box is its first child.
    EXPECT_TRUE(contains(inlined, "list-style-type:circle;\"><input"));
    const QString text = QString::fromStdString(inlined);
    // One for each of the two boxes, the done one and the open one.
    EXPECT_EQ(text.count(QStringLiteral("display:none !important;")), 2);
}

TEST(MdToHtml, AnOwnStyleWithoutAFinalSemicolonIsJoinedWithOne)
{
    // With no own style nothing is put in front, not even a semicolon. The next two cases give the
    // same result whether or not the own style already ends in one.
    EXPECT_EQ(mdJoinStyle("", "a:1;"), "a:1;");
    EXPECT_EQ(mdJoinStyle("x:0", "a:1;"), "x:0;a:1;");
    EXPECT_EQ(mdJoinStyle("x:0;", "a:1;"), "x:0;a:1;");
    // An aligned table cell carries its alignment as its own style.
    const std::string text = html("| a |\n|:-:|\n| b |", true);
    // The cell's own alignment comes first and the declarations from the rules follow it.
    EXPECT_TRUE(contains(text, "<td style=\"text-align: center;box-sizing:border-box;padding:0;"));
}

TEST(MdToHtml, RuleCountsAndTheDarkQuery)
{
    // These counts, the line counts below and the styler's totals at the end depend on each other:
    // adding or removing a rule means changing them together.
    EXPECT_EQ(mdLightCssRules().size(), 184u);
    EXPECT_EQ(mdDarkCssRules().size(), 59u);
    const std::string sheet = html("text", false);
    const size_t open = sheet.find("<style>");
    const size_t media = sheet.find("\n\n@media (prefers-color-scheme: dark) {\n");
    const size_t close = sheet.find("\n}</style>");
    // The positions are used in arithmetic below, where a missing marker would give a meaningless
    // range, so the test ends here if one is not found.
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(media, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // The 7 is the length of "<style>", so the text starts at the first rule and ends just before
    // the blank line in front of the media query.
    const QString light = QString::fromStdString(sheet.substr(open + 7, media - open - 7));
    const QString dark = QString::fromStdString(sheet.substr(media + 41, close - media - 41));
    // Each rule is written on one line with no line break after the last, so the number of pieces
    // is the number of rules.
    EXPECT_EQ(light.split(QLatin1Char('\n')).size(), 184);
    EXPECT_EQ(dark.split(QLatin1Char('\n')).size(), 59);
    EXPECT_TRUE(light.startsWith(QStringLiteral(".markdown-body .octicon { ")));
    EXPECT_TRUE(dark.endsWith(QStringLiteral(".markdown-body strong { color:inherit; }")));
    // The dark rules only hand colours back: no size, spacing or weight.
    for (const QString& line : dark.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.contains(QStringLiteral("font-size")) || line.contains(QStringLiteral("margin"))
            || line.contains(QStringLiteral("padding")) || line.contains(QStringLiteral("font-weight")))
            << line.toStdString();
    }
    // The selectors the engine cannot read are skipped without a word; the others all compile.
    EXPECT_EQ(MdInlineStyler::instance().skippedCount(), 1); // ":checked + .radio-label"
    // The 184 light and 59 dark rules make 243, and the one skipped leaves 242.
    EXPECT_EQ(MdInlineStyler::instance().compiledCount(), 242);
}

// The styler reuses one element's result for the elements alike to it: elements that differ
// only in what one selector reads (an attribute's value or presence, the place among siblings,
// the neighbour before, an ancestor) must each get their own declarations, and a later element
// alike to an earlier one the same text.
TEST(MdToHtml, InlineStylesTellApartWhatTheSelectorsRead)
{
    HtmlDocument document;
    HtmlNode* body = document.body();
    // The tree is built by hand and not by the converter, so the class that the rules hang on has
    // to be set here.
    body->addClass("markdown-body");
    using Attributes = std::vector<std::pair<const char*, const char*>>;
    // Attributes are set before the element joins its parent, and the new element is returned so
    // that calls can be nested. Children are appended at the end, so the order of the calls below
    // is the order of the siblings.
    auto add = [&document](HtmlNode* parent, HtmlTag tag, const Attributes& attributes = {}) {
        HtmlNode* element = document.createElement(tag);
        for (const auto& [name, value] : attributes)
            element->setAttribute(name, value);
        parent->appendChild(element);
        return element;
    };
    // Each alone in a paragraph at an even place after a plain one: the same place and
    // neighbours, so only the element itself tells them apart.
    auto alone = [&](HtmlTag tag, const Attributes& attributes = {}) {
        // Each call adds two paragraphs to the body: the first call fills places 1 and 2, the next
        // 3 and 4. The wrapper is thus at an even place each time, as long as nothing else is
        // added to the body between calls.
        add(body, HtmlTag::p);
        return add(add(body, HtmlTag::p), tag, attributes);
    };
    HtmlNode* left = alone(HtmlTag::img, { { "align", "left" } });
    HtmlNode* right = alone(HtmlTag::img, { { "align", "right" } });
    // Comes after the image aligned right, so a styler that merely repeated its latest image
    // result would fail.
    HtmlNode* leftAgain = alone(HtmlTag::img, { { "align", "left" } });
    HtmlNode* link = alone(HtmlTag::a, { { "href", "https://a.example" } });
    HtmlNode* anchor = alone(HtmlTag::a);
    HtmlNode* otherLink = alone(HtmlTag::a, { { "href", "https://b.example" } });
    // Task items second in their lists, one after a plain item, one after a task item.
    HtmlNode* plainFirst = alone(HtmlTag::ul);
    add(plainFirst, HtmlTag::li);
    HtmlNode* afterPlain = add(plainFirst, HtmlTag::li, { { "class", "task-list-item" } });
    HtmlNode* taskFirst = alone(HtmlTag::ul);
    add(taskFirst, HtmlTag::li, { { "class", "task-list-item" } });
    HtmlNode* afterTask = add(taskFirst, HtmlTag::li, { { "class", "task-list-item" } });
    HtmlNode* list = add(body, HtmlTag::ol);
    HtmlNode* firstItem = add(list, HtmlTag::li);
    HtmlNode* secondItem = add(list, HtmlTag::li);
    // Sits inside an item of the outer list, so the two ordered lists differ in their ancestors.
    HtmlNode* nested = add(secondItem, HtmlTag::ol);
    HtmlNode* nestedItem = add(nested, HtmlTag::li);
    HtmlNode* table = add(body, HtmlTag::table);
    HtmlNode* rows = add(table, HtmlTag::tbody);
    std::vector<HtmlNode*> row;
    // Four rows give two odd and two even ones, so that each kind has a later row to compare with
    // an earlier one.
    for (int i = 0; i < 4; ++i)
        row.push_back(add(rows, HtmlTag::tr));
    HtmlNode* cell = add(row[0], HtmlTag::td, { { "style", "text-align: right" } });
    HtmlNode* plainCell = add(row[0], HtmlTag::td);
    // Runs once, after the whole tree stands: places and neighbours must be final when the
    // selectors read them, and one pass lets results be reused between the elements.
    MdInlineStyler::instance().apply(document);
    auto style = [](const HtmlNode* element) {
        // An element without a style attribute reads as empty text, so a case that expects a
        // declaration to be absent also holds when no rule matched.
        const std::string* value = element->attribute("style");
        return value ? *value : std::string();
    };
    // One declaration to look for in an element's style, and whether it has to be there. Pairs
    // with opposite answers catch a result handed to the wrong element.
    struct Case {
        const char* what;
        const HtmlNode* element;
        const char* declarations;
        bool has;
    };
    const Case cases[] = {
        { "image aligned left", left, "padding-right:20px;", true },
        { "image aligned left", left, "padding-left:20px;", false },
        { "image aligned right", right, "padding-left:20px;", true },
        { "image aligned right", right, "padding-right:20px;", false },
        { "link", link, "color:inherit;text-decoration:none;", false },
        { "anchor without a target", anchor, "color:inherit;text-decoration:none;", true },
        { "task item after a plain item", afterPlain, "margin-top:3px;", false },
        { "task item after a task item", afterTask, "margin-top:3px;", true },
        { "first item", firstItem, "margin-top:0.25em;", false },
        { "item after an item", secondItem, "margin-top:0.25em;", true },
        { "first list", list, "list-style-type:lower-roman;", false },
        { "list in a list", nested, "list-style-type:lower-roman;", true },
        { "first of its list", nestedItem, "margin-top:0.25em;", false },
        { "odd row", row[0], "background-color:#f6f8fa;", false },
        { "even row", row[1], "background-color:#f6f8fa;", true },
        { "odd row", row[2], "background-color:#f6f8fa;", false },
        { "even row", row[3], "background-color:#f6f8fa;", true },
        { "cell with its own style", cell, "text-align: right;box-sizing:border-box;padding:0;", true },
        { "plain cell", plainCell, "text-align", false },
    };
    for (const Case& test : cases)
        EXPECT_EQ(style(test.element).find(test.declarations) != std::string::npos, test.has)
            << test.what << ": " << style(test.element);
    // Whole style texts are compared from here on, so a difference in any declaration or in their
    // order shows.
    EXPECT_EQ(style(leftAgain), style(left));
    EXPECT_EQ(style(otherLink), style(link));
    // The nested item is both first and last in a deeper list, while the other is only first.
    // Neither fact may change its style.
    EXPECT_EQ(style(nestedItem), style(firstItem));
    // The first row holds cells and the third none, so this also shows that a row's style does not
    // depend on its children.
    EXPECT_EQ(style(row[2]), style(row[0]));
    EXPECT_EQ(style(row[3]), style(row[1]));
}

TEST(MdToHtml, TheClassAloneRuleStylesTheBodyOrTheDivision)
{
    const std::string inlined = html("text", true);
    // The line-height appears twice because the declarations of matching rules are strung together
    // and not merged. In CSS the later of two equal properties wins, so their order has to be
    // kept.
    EXPECT_TRUE(contains(inlined,
        "<body class=\"markdown-body\" style=\"-ms-text-size-adjust:100%;-webkit-text-size-adjust:100%;line-height:1.5;"
        "color:#24292e;font-size:16px;line-height:1.5;word-wrap:break-word;"));
    EXPECT_FALSE(contains(inlined, "<style"));
    EXPECT_TRUE(
        contains(inlined, "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head>"));

    const std::string sheet = html("text", false);
    // In this form the class moves from the body to a division inside it.
    EXPECT_TRUE(contains(sheet, "<body><div class=\"markdown-body\"><p>text</p>\n</div></body>"));
    EXPECT_TRUE(contains(sheet, ".markdown-body { -ms-text-size-adjust:100%;"));
    // The styles are in the sheet only: no element may carry a style attribute as well.
    EXPECT_FALSE(contains(sheet, "style=\""));
}

TEST(MdToHtml, TheDoctypeIsAlwaysWritten)
{
    for (const bool inlineStyles : { true, false }) {
        // Searching backwards from position 0 can only match at the very start, so the result is 0
        // for a text that begins this way and npos otherwise. The word inside the note must not be
        // taken for the document's own doctype.
        EXPECT_EQ(html("```\n<!DOCTYPE html>\n```\n\nDOCTYPE", inlineStyles).rfind("<!DOCTYPE html><html>", 0), 0u);
        // Here the note consists of nothing but a doctype, and the converter's own still has to
        // come first.
        EXPECT_EQ(html("<!DOCTYPE html>", inlineStyles).rfind("<!DOCTYPE html><html>", 0), 0u);
    }
}

TEST(MdToHtml, FencedCodeStaysCodeInBothFormsAndThroughTheService)
{
    // The label names the form in a failure message, and the function passed along is the
    // conversion put under the same set of fence cases.
    for (const bool inlineStyles : { true, false })
        testsupport::expectCodeFencesKept(inlineStyles ? "inline" : "style sheet", [&](const QString& markdown) {
            return QString::fromStdString(MdToHtmlUtils::toHtmlText(markdown, inlineStyles));
        });
    MdExportServices service;
    // The service answers with a task, so each case is awaited before its result is checked.
    testsupport::expectCodeFencesKept("export service",
        [&](const QString& markdown) { return testsupport::await(service.markdownToHtmlString(markdown, true)); });
}

TEST(MdToHtml, ATopLevelMarkdownFenceIsDrawnAndAnyOtherFenceIsCode)
{
    // The language is matched without regard to case, as "MD" shows. The last case has the right
    // language but sits inside a list item, so it stays code and its "#" is kept.
    const struct {
        const char* markdown;
        const char* drawn;
        int codeBlocks;
    } cases[] = {
        { "```markdown\n# Title\n\nBody **bold**\n```", "<h1 id=\"title\">Title</h1>", 0 },
        { "Intro\n\n```MD\n- one\n- two\n```", "<li>two</li>", 0 },
        { "```text\n# Title\n```", "# Title", 1 },
        { "- item\n\n  ```markdown\n  # Title\n  ```", "# Title", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        // The style sheet form is used because its tags stay bare; with inline styles
        // "<li>two</li>" could not be found as written.
        const std::string text = html(c.markdown, false);
        EXPECT_TRUE(contains(text, c.drawn)) << text;
        EXPECT_EQ(testsupport::htmlCodeBlocks(QString::fromStdString(text)).size(), c.codeBlocks) << text;
    }
}
