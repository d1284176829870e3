// The selector engine of the inline form, on a small tree.
#include "export/html/html_selector.h"
#include "export/html/md_css_rules.h"
#include "export/md_to_html_utils.h"

#include <gtest/gtest.h>

namespace {

// body > [h1, p(strong, a), ul > [li, li > p, li.task-list-item > input], table > tbody > [tr, tr, tr]]
std::shared_ptr<HtmlDocument> sample()
{
    auto document
        = MdToHtmlUtils::toDocument(QStringLiteral("# T\n\ntext **b** [l](x) [n]()\n\n- one\n- two\n- [x] three\n\n"
                                                   "| h |\n|---|\n| 1 |\n| 2 |\n| 3 |"));
    document->body()->addClass("markdown-body");
    document->numberElements();
    return document;
}

// The tags of every element the selector matches, in document order; "!" when it does not compile.
std::string matches(const HtmlDocument& document, const char* text)
{
    const std::optional<HtmlSelector> selector = HtmlSelector::compile(text);
    if (!selector)
        return "!";
    std::string out;
    auto visit = [&](HtmlNode* element) {
        if (selector->matches(element)) {
            out += element->tagName();
            if (const std::string* classes = element->attribute("class"))
                out += "." + QString::fromStdString(*classes).replace(QLatin1Char(' '), QLatin1Char('.')).toStdString();
            out += ' ';
        }
    };
    visit(document.body());
    htmlForEachElement(document.body(), visit);
    return out;
}

} // namespace

TEST(HtmlSelector, SupportedFormsMatchAsBrowsersDo)
{
    const auto document = sample();
    const std::pair<const char*, const char*> cases[] = {
        { ".markdown-body", "body.markdown-body " },
        { ".markdown-body h1", "h1 " },
        { ".markdown-body strong", "strong " },
        { ".markdown-body p strong", "strong " },
        { ".markdown-body > strong", "" },
        { ".markdown-body > :first-child", "h1 " },
        { ".markdown-body > :last-child", "table " },
        { ".markdown-body li + li", "li li.task-list-item.checked " },
        { ".markdown-body .task-list-item input", "input " },
        { ".markdown-body .task-list-item.checked", "li.task-list-item.checked " },
        { ".markdown-body [type='checkbox']", "input " },
        { ".markdown-body a:not([href])", "" },
        { ".markdown-body table tr:nth-child(2n)", "tr " },
        { ".markdown-body table tr:nth-child(odd)", "tr tr tr " },
        { ".markdown-body ul li:last-child", "li.task-list-item.checked " },
        { ".markdown-body *", "" }, // filled below
        { ".markdown-body details summary", "" },
        { ".markdown-body :checked + .radio-label", "!" },
        { ".markdown-body ~ p", "!" },
        { "p::before", "!" },
    };
    // Mark the done item as the converter does.
    htmlForEachElement(document->body(), [](HtmlNode* element) {
        if (element->hasClass("task-list-item"))
            element->addClass("checked");
    });
    for (const auto& [selector, expected] : cases) {
        SCOPED_TRACE(selector);
        if (std::string(selector) == ".markdown-body *") {
            int descendants = 0;
            htmlForEachElement(document->body(), [&](HtmlNode*) { ++descendants; });
            const std::string all = matches(*document, selector);
            EXPECT_EQ(std::count(all.begin(), all.end(), ' '), descendants);
            continue;
        }
        EXPECT_EQ(matches(*document, selector), expected);
    }
}

// The styler's form of every built-in selector, with the leading scope turned into a mark,
// matches exactly what the whole selector matches, also around a second scope element nested
// inside the first and for elements outside any scope.
TEST(HtmlSelector, ScopedFormMatchesAsTheWholeSelector)
{
    const auto document = MdToHtmlUtils::toDocument(QStringLiteral(
        "# T\n\npara **b** `c`\n\n- one\n  1. two\n     - three\n- [x] done\n\n> quote\n> ```\n> code\n> ```\n\n"
        "| h | i |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n---\n\n![alt](https://example.com/i.png) [n]()"));
    document->body()->addClass("markdown-body");
    // A second scope inside the first, and an element beside the body outside of both.
    HtmlNode* inner = document->createElement(HtmlTag::div);
    inner->addClass("markdown-body");
    HtmlNode* innerList = document->createElement(HtmlTag::ul);
    innerList->appendChild(document->createElement(HtmlTag::li));
    inner->appendChild(innerList);
    document->body()->firstElementChild()->appendChild(inner);
    document->head()->appendChild(document->createElement(HtmlTag::p));
    document->numberElements();
    document->markScope("markdown-body");

    std::vector<HtmlNode*> elements { document->html() };
    htmlForEachElement(document->html(), [&](HtmlNode* element) { elements.push_back(element); });
    int compared = 0;
    for (const MdCssRule& rule : mdLightCssRules()) {
        for (const std::string& text : rule.selectors) {
            const std::optional<HtmlSelector> whole = HtmlSelector::compile(text);
            const std::optional<HtmlSelector> scoped = HtmlSelector::compileScoped(text, "markdown-body");
            ASSERT_EQ(whole.has_value(), scoped.has_value()) << text;
            if (!whole)
                continue;
            for (const HtmlNode* element : elements) {
                ASSERT_EQ(whole->matches(element), scoped->matches(element))
                    << text << " on " << element->tagName() << " at " << element->elementIndex();
            }
            ++compared;
        }
    }
    EXPECT_EQ(compared, 242);
}
