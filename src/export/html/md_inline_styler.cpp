#include "export/html/md_inline_styler.h"

#include "export/html/html_selector.h"
#include "export/html/md_css_rules.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <vector>

struct MdInlineStyler::Impl {
    struct Entry {
        HtmlSelector selector;
        const std::string* style;
    };
    std::vector<Entry> entries; // in rule order, then selector order
    std::array<std::vector<int>, size_t(HtmlTag::count) + 1> byTag;
    std::unordered_map<std::string, std::vector<int>> byClass;
    std::vector<int> any;
};

std::string mdJoinStyle(const std::string& old, const std::string& declarations)
{
    if (old.empty())
        return declarations;
    if (old.back() == ';')
        return old + declarations;
    return old + ';' + declarations;
}

MdInlineStyler::MdInlineStyler()
    : m_impl(new Impl)
{
    for (const MdCssRule& rule : mdLightCssRules()) {
        for (const std::string& text : rule.selectors) {
            std::optional<HtmlSelector> selector = HtmlSelector::compile(text);
            if (!selector) {
                ++m_skipped;
                continue;
            }
            const int index = int(m_impl->entries.size());
            const bool never = selector->never();
            const HtmlTag tag = selector->keyTag();
            const std::string key = selector->keyClass();
            m_impl->entries.push_back({ std::move(*selector), &rule.style });
            if (never)
                continue;
            if (tag != HtmlTag::count)
                m_impl->byTag[size_t(tag)].push_back(index);
            else if (!key.empty())
                m_impl->byClass[key].push_back(index);
            else
                m_impl->any.push_back(index);
        }
    }
}

const MdInlineStyler& MdInlineStyler::instance()
{
    static const MdInlineStyler* styler = new MdInlineStyler;
    return *styler;
}

int MdInlineStyler::compiledCount() const
{
    return int(m_impl->entries.size());
}

void MdInlineStyler::apply(HtmlDocument& document) const
{
    document.numberElements();
    // Elements that match the same pairs share one text, kept once by the document.
    std::map<std::vector<int>, const std::string*> texts;
    std::vector<int> matched;
    auto visit = [&](HtmlNode* element) {
        matched.clear();
        auto test = [&](const std::vector<int>& candidates) {
            for (const int index : candidates) {
                if (m_impl->entries[size_t(index)].selector.matches(element))
                    matched.push_back(index);
            }
        };
        test(m_impl->byTag[size_t(element->tag())]);
        test(m_impl->any);
        if (element->attribute("class")) {
            for (const auto& [name, candidates] : m_impl->byClass) {
                if (element->hasClass(name))
                    test(candidates);
            }
        }
        if (matched.empty())
            return;
        std::sort(matched.begin(), matched.end());
        auto found = texts.find(matched);
        if (found == texts.end()) {
            std::string text;
            for (const int index : matched)
                text = mdJoinStyle(text, *m_impl->entries[size_t(index)].style);
            found = texts.emplace(matched, document.intern(std::move(text))).first;
        }
        const std::string* old = element->attribute("style");
        if (old && !old->empty())
            element->setAttribute("style", mdJoinStyle(*old, *found->second));
        else
            element->setSharedAttribute("style", found->second);
    };
    visit(document.body());
    htmlForEachElement(document.body(), visit);
}
