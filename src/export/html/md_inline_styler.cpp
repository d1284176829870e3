#include "export/html/md_inline_styler.h"

#include "export/html/html_selector.h"
#include "export/html/md_css_rules.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Every rule but the class-alone one starts with this class and a blank.
constexpr std::string_view kMdStylerScope = "markdown-body";

} // namespace

struct MdInlineStyler::Impl {
    struct Entry {
        HtmlSelector selector;
        const std::string* style;
    };
    std::vector<Entry> entries; // in rule order, then selector order
    std::array<std::vector<int>, size_t(HtmlTag::count) + 1> byTag;
    struct ClassHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    std::unordered_map<std::string, std::vector<int>, ClassHash, std::equal_to<>> byClass;
    std::vector<int> any;
    // The selectors matched by every element of a tag inside the scope, and by every element
    // there: no need to test them.
    std::array<std::vector<int>, size_t(HtmlTag::count) + 1> inScopeByTag;
    std::vector<int> inScopeAny;
};

namespace {

struct MdStylerMatchHash {
    size_t operator()(const std::vector<int>& indexes) const
    {
        size_t hash = indexes.size();
        for (const int index : indexes)
            hash = hash * 31 + size_t(index);
        return hash;
    }
};

} // namespace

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
            std::optional<HtmlSelector> selector = HtmlSelector::compileScoped(text, kMdStylerScope);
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
            if (m_impl->entries.back().selector.asksOnlyScopeAndTag())
                (tag != HtmlTag::count ? m_impl->inScopeByTag[size_t(tag)] : m_impl->inScopeAny).push_back(index);
            else if (tag != HtmlTag::count)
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
    document.markScope(kMdStylerScope);
    // Elements that match the same pairs share one text, kept once by the document.
    std::unordered_map<std::vector<int>, const std::string*, MdStylerMatchHash> texts;
    std::array<std::pair<std::vector<int>, const std::string*>, size_t(HtmlTag::count)> lastByTag {};
    std::map<std::pair<std::string, const std::string*>, const std::string*> joined;
    std::vector<int> matched;
    auto visit = [&](HtmlNode* element) {
        matched.clear();
        auto test = [&](const std::vector<int>& candidates) {
            for (const int index : candidates) {
                if (m_impl->entries[size_t(index)].selector.matches(element))
                    matched.push_back(index);
            }
        };
        if (element->inScope()) {
            const std::vector<int>& byTag = m_impl->inScopeByTag[size_t(element->tag())];
            matched.insert(matched.end(), byTag.begin(), byTag.end());
            matched.insert(matched.end(), m_impl->inScopeAny.begin(), m_impl->inScopeAny.end());
        }
        test(m_impl->byTag[size_t(element->tag())]);
        test(m_impl->any);
        if (const std::string* classes = element->attribute("class")) {
            // The rules keyed by each of the element's classes (a class written twice finds
            // them twice: the sort below drops the copies).
            const std::string_view words(*classes);
            size_t at = 0;
            while (at < words.size()) {
                const size_t end = std::min(words.find_first_of(" \t\n\f\r", at), words.size());
                if (end > at) {
                    if (const auto found = m_impl->byClass.find(words.substr(at, end - at));
                        found != m_impl->byClass.end())
                        test(found->second);
                }
                at = end + 1;
            }
        }
        if (matched.empty())
            return;
        std::sort(matched.begin(), matched.end());
        matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
        // Most elements match what the last one of their tag matched.
        auto& [lastMatched, lastText] = lastByTag[size_t(element->tag())];
        if (!lastText || lastMatched != matched) {
            auto found = texts.find(matched);
            if (found == texts.end()) {
                std::string text;
                for (const int index : matched)
                    text = mdJoinStyle(text, *m_impl->entries[size_t(index)].style);
                found = texts.emplace(matched, document.intern(std::move(text))).first;
            }
            lastMatched = matched;
            lastText = found->second;
        }
        const std::string* old = element->attribute("style");
        if (old && !old->empty()) {
            // An own style (a table cell's alignment) joined once per distinct pair.
            auto& joinedText = joined[{ *old, lastText }];
            if (!joinedText)
                joinedText = document.intern(mdJoinStyle(*old, *lastText));
            element->setSharedAttribute("style", joinedText);
        } else {
            element->setSharedAttribute("style", lastText);
        }
    };
    visit(document.body());
    htmlForEachElement(document.body(), visit);
}
