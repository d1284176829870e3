// The tags the app writes into the Markdown it prints become elements in the PDF's tree; any
// other HTML, and the same tags with other attributes, stay text.
#include "export/html/html_serializer.h"
#include "export/markdown/md_app_tags.h"
#include "export/md_to_html_utils.h"

#include <gtest/gtest.h>

namespace {

std::string body(const char* markdown, bool appTags = true)
{
    const auto document = MdToHtmlUtils::toDocument(QString::fromUtf8(markdown), appTags);
    std::string out;
    htmlSerializeChildren(document->body(), out);
    return out;
}

} // namespace

TEST(MdAppTags, TheAppsParagraphsHeadingsRulesAndChipsBecomeElements)
{
    struct Case {
        const char* markdown;
        const char* html;
    };
    const Case cases[] = {
        // Timed transcript lines: one paragraph each, their text decoded and kept as text.
        { "<p>00:01: a &lt; b &amp; c</p>\n<p>00:02: <b>bold</b></p>",
            "<p>00:01: a &lt; b &amp; c</p><p>00:02: &lt;b&gt;bold&lt;/b&gt;</p>\n" },
        // Quiz options on one line, with their class.
        { "<p class=\"wp-item wp-quiz-item\">A. x</p><p class=\"wp-item wp-quiz-item\">B. y</p>",
            "<p class=\"wp-item wp-quiz-item\">A. x</p><p class=\"wp-item wp-quiz-item\">B. y</p>\n" },
        // A to-do row: the paragraph inside the task item.
        { "- [ ] <p>Call &lt;Dana&gt;</p>",
            "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"true\"><p>Call "
            "&lt;Dana&gt;</p></li>\n"
            "</ul>\n" },
        // A notebook's note heading, separator and tag chips.
        { "<h1>Minutes</h1>", "<h1>Minutes</h1>\n" },
        { "<hr style=\"color: #ffffff; height: 24px;\" />", "<hr style=\"color: #ffffff; height: 24px;\">\n" },
        { "<p><strong style=\"color: #999999;\">work</strong><strong style=\"color: #ffffff;\">__</strong></p>",
            "<p><strong style=\"color: #999999;\">work</strong><strong style=\"color: #ffffff;\">__</strong></p>\n" },
        // Text outside the app's paragraphs keeps its lines.
        { "<p>one</p>\nloose\ntext", "<p>one</p><p>loose<br>text</p>\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(body(c.markdown), c.html) << c.markdown;
}

TEST(MdAppTags, AnyOtherFormStaysText)
{
    const char* cases[] = {
        "<p onclick=\"steal()\">t</p>",
        "<p style=\"background: url(http://x)\">t</p>",
        "<strong style=\"background: url(http://x)\">t</strong>",
        "<hr style=\"color: red\">",
        "<h1 id=\"x\">t</h1>",
        "<div>t</div>",
        "<img src=\"http://x/a.png\">",
        "<p class=\"a\" class=\"b\">t</p>",
        "<p class='quoted'>t</p>",
    };
    for (const char* markdown : cases) {
        const std::string html = body(markdown);
        EXPECT_NE(html.find("&lt;"), std::string::npos) << markdown << " -> " << html;
        EXPECT_EQ(html.find("<p "), std::string::npos) << markdown;
        EXPECT_EQ(html.find("<strong"), std::string::npos) << markdown;
        EXPECT_EQ(html.find("<h1"), std::string::npos) << markdown;
        EXPECT_EQ(html.find("<img"), std::string::npos) << markdown;
        EXPECT_EQ(html.find("<div"), std::string::npos) << markdown;
    }
    // A paragraph inside another is no form the app writes.
    EXPECT_EQ(body("<p><p>in</p></p>"), "<p>&lt;p&gt;in</p><p>&lt;/p&gt;</p>\n");
    // Without the app's tags (screen and clipboard HTML) the paragraph is its characters.
    EXPECT_EQ(body("<p>00:01: a</p>", false), "<p>&lt;p&gt;00:01: a&lt;/p&gt;</p>\n");
}

TEST(MdAppTags, ReferencesDecodeAndAnythingElseStays)
{
    EXPECT_EQ(mdDecodeReferences("&lt;&gt;&amp;&quot;&apos;&nbsp;&#65;&#x42;&#X43;"),
        "<>&\"'\xC2\xA0"
        "ABC");
    EXPECT_EQ(mdDecodeReferences("&#0; &#xD800; &#1114112; &unknown; & x &amp"),
        "&#0; &#xD800; &#1114112; &unknown; & x &amp");
    EXPECT_EQ(mdDecodeReferences("&#128512;"), "\xF0\x9F\x98\x80");
}
