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
// Runs of "+" longer than this turn the shared results off (no rule has more than one).
constexpr int kMdStylerMaxSiblingRun = 3;
// Each :nth-child test takes a bit of an element's place among its siblings.
constexpr size_t kMdStylerMaxNthTests = 28;

struct MdStylerIntsHash {
    size_t operator()(const std::vector<int>& values) const
    {
        size_t hash = values.size();
        for (const int value : values)
            hash = hash * 31 + size_t(unsigned(value));
        return hash;
    }
};

struct MdStylerTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

} // namespace

struct MdInlineStyler::Impl {
    struct Entry {
        HtmlSelector selector;
        const std::string* style;
    };
    std::vector<Entry> entries; // in rule order, then selector order
    std::array<std::vector<int>, size_t(HtmlTag::count) + 1> byTag;
    std::unordered_map<std::string, std::vector<int>, MdStylerTextHash, std::equal_to<>> byClass;
    std::vector<int> any;
    // The selectors matched by every element of a tag inside the scope, and by every element
    // there: no need to test them.
    std::array<std::vector<int>, size_t(HtmlTag::count) + 1> inScopeByTag;
    std::vector<int> inScopeAny;
    // All that matching reads of an element besides its tag and classes: the attributes tested,
    // the :nth-child tests and how many earlier siblings a "+" run looks at.
    std::vector<std::pair<std::string, bool>> attributes; // name, whether its value counts
    std::vector<std::pair<int, int>> nthTests;
    int siblingRun = 0;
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
            std::optional<HtmlSelector> selector = HtmlSelector::compileScoped(text, kMdStylerScope);
            if (!selector) {
                ++m_skipped;
                continue;
            }
            const int index = int(m_impl->entries.size());
            const bool never = selector->never();
            const HtmlTag tag = selector->keyTag();
            const std::string key = selector->keyClass();
            selector->collectTests(m_impl->attributes, m_impl->nthTests);
            m_impl->siblingRun = std::max(m_impl->siblingRun, selector->siblingRun());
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
    auto unique = [](auto& list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    unique(m_impl->nthTests);
    // One entry per name; its value counts when any selector compares it.
    std::vector<std::pair<std::string, bool>>& attributes = m_impl->attributes;
    std::sort(attributes.begin(), attributes.end());
    for (size_t i = 1; i < attributes.size();) {
        if (attributes[i].first == attributes[i - 1].first) {
            attributes[i - 1].second = attributes[i - 1].second || attributes[i].second;
            attributes.erase(attributes.begin() + ptrdiff_t(i));
        } else {
            ++i;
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

namespace {

// One styling of a document. Whether a selector matches an element depends only on what the
// element, its earlier siblings within a "+" run and its ancestors are (tag, classes, tested
// attributes, place among the siblings). Elements alike in all of that form one context and
// take the first one's result, so the selectors run once per context instead of once per
// element: a long note has thousands of paragraphs and list items but a few hundred contexts.
class MdStylerPass {
public:
    MdStylerPass(const MdInlineStyler::Impl& impl, HtmlDocument& document)
        : m_impl(impl)
        , m_document(document)
        , m_shared(impl.siblingRun <= kMdStylerMaxSiblingRun && impl.nthTests.size() <= kMdStylerMaxNthTests)
    {
        m_plainLocals.fill(-1);
    }

    void run()
    {
        HtmlNode* body = m_document.body();
        if (!m_shared) {
            m_document.numberElements();
            m_document.markScope(kMdStylerScope);
            style(body, matchedStyle(body));
            htmlForEachElement(body, [this](HtmlNode* element) { style(element, matchedStyle(element)); });
            return;
        }
        // The body's own context, from the root down.
        std::vector<HtmlNode*> chain;
        for (HtmlNode* node = body; node && node->isElement(); node = node->parent())
            chain.push_back(node);
        int context = -1;
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            for (HtmlNode* sibling = (*at)->parent()->firstChild(); sibling != (*at)->nextSibling();
                 sibling = sibling->nextSibling()) {
                if (sibling->isElement())
                    HtmlDocument::markInOrder(sibling, kMdStylerScope);
            }
            Level level;
            std::vector<Features> earlier;
            for (HtmlNode* sibling = (*at)->previousElementSibling();
                 sibling && int(earlier.size()) < m_impl.siblingRun; sibling = sibling->previousElementSibling())
                earlier.push_back(features(sibling));
            for (auto it = earlier.rbegin(); it != earlier.rend(); ++it)
                remember(level, *it);
            context = contextOf(*at, context, level);
        }
        style(body, m_styles[size_t(context)]);
        walk(body, context);
    }

private:
    struct Features {
        int local = -1;
        int position = 0;
    };
    // An open element: its context and its last element children, latest last.
    struct Level {
        int context = -1;
        std::array<Features, kMdStylerMaxSiblingRun> recent {};
        int recentCount = 0;
    };

    static void remember(Level& level, Features features)
    {
        if (level.recentCount == kMdStylerMaxSiblingRun) {
            std::move(level.recent.begin() + 1, level.recent.end(), level.recent.begin());
            --level.recentCount;
        }
        level.recent[size_t(level.recentCount++)] = features;
    }

    // Pre-order over the elements below `root`, each with its parent's context.
    void walk(HtmlNode* root, int rootContext)
    {
        size_t depth = 0;
        levelAt(depth) = Level { rootContext };
        HtmlNode* node = root->firstChild();
        while (node) {
            if (node->isElement()) {
                HtmlDocument::markInOrder(node, kMdStylerScope);
                Level& parent = m_levels[depth];
                const int context = contextOf(node, parent.context, parent);
                remember(parent, m_lastFeatures);
                style(node, m_styles[size_t(context)]);
                if (node->firstChild()) {
                    levelAt(++depth) = Level { context };
                    node = node->firstChild();
                    continue;
                }
            }
            while (node != root && !node->nextSibling()) {
                node = node->parent();
                --depth;
            }
            if (node == root)
                return;
            node = node->nextSibling();
        }
    }

    Level& levelAt(size_t depth)
    {
        if (m_levels.size() <= depth)
            m_levels.resize(depth + 1);
        return m_levels[depth];
    }

    Features features(const HtmlNode* element)
    {
        int& plain = m_plainLocals[size_t(element->tag())];
        if (element->attributes().empty() && plain < 0)
            plain = m_localCount++;
        const int local = element->attributes().empty() ? plain : localWithAttributes(element);
        int position = (element->elementIndex() == 1 ? 1 : 0) | (element->isLastElement() ? 2 : 0);
        for (size_t i = 0; i < m_impl.nthTests.size(); ++i) {
            const auto [a, b] = m_impl.nthTests[i];
            if (HtmlSelector::nthMatches(a, b, element->elementIndex()))
                position |= 4 << i;
        }
        return { local, position };
    }

    int localWithAttributes(const HtmlNode* element)
    {
        // The tag, the class attribute and every tested attribute (absent, present, or its
        // value where that counts), each text after its length.
        m_key.clear();
        m_key += char(element->tag());
        auto add = [this](const std::string* text) {
            if (!text) {
                m_key += '-';
                return;
            }
            m_key += std::to_string(text->size());
            m_key += ':';
            m_key += *text;
        };
        add(element->attribute("class"));
        for (const auto& [name, valueCounts] : m_impl.attributes) {
            const std::string* value = element->attribute(name);
            if (value && !valueCounts)
                m_key += '+';
            else
                add(value);
        }
        auto found = m_locals.find(std::string_view(m_key));
        if (found == m_locals.end())
            found = m_locals.emplace(m_key, m_localCount++).first;
        return found->second;
    }

    // The context of `element` under a parent of context `parentContext` whose earlier element
    // children `level` remembers; made (and its style matched) on first sight.
    int contextOf(HtmlNode* element, int parentContext, const Level& level)
    {
        m_lastFeatures = features(element);
        m_contextKey.clear();
        m_contextKey.push_back(parentContext);
        m_contextKey.push_back(m_lastFeatures.local);
        m_contextKey.push_back(m_lastFeatures.position);
        const int earlier = std::min(level.recentCount, m_impl.siblingRun);
        for (int i = 0; i < earlier; ++i) {
            const Features& sibling = level.recent[size_t(level.recentCount - 1 - i)];
            m_contextKey.push_back(sibling.local);
            m_contextKey.push_back(sibling.position);
        }
        const auto found = m_contexts.find(m_contextKey);
        if (found != m_contexts.end())
            return found->second;
        const int context = int(m_styles.size());
        m_contexts.emplace(m_contextKey, context);
        m_styles.push_back(matchedStyle(element));
        return context;
    }

    // The joined declarations of every selector `element` matches, nullptr for none.
    const std::string* matchedStyle(HtmlNode* element)
    {
        m_matched.clear();
        auto test = [&](const std::vector<int>& candidates) {
            for (const int index : candidates) {
                if (m_impl.entries[size_t(index)].selector.matches(element))
                    m_matched.push_back(index);
            }
        };
        if (element->inScope()) {
            const std::vector<int>& byTag = m_impl.inScopeByTag[size_t(element->tag())];
            m_matched.insert(m_matched.end(), byTag.begin(), byTag.end());
            m_matched.insert(m_matched.end(), m_impl.inScopeAny.begin(), m_impl.inScopeAny.end());
        }
        test(m_impl.byTag[size_t(element->tag())]);
        test(m_impl.any);
        if (const std::string* classes = element->attribute("class")) {
            // The rules keyed by each of the element's classes (a class written twice finds
            // them twice: the sort below drops the copies).
            const std::string_view words(*classes);
            size_t at = 0;
            while (at < words.size()) {
                const size_t end = std::min(words.find_first_of(" \t\n\f\r", at), words.size());
                if (end > at) {
                    if (const auto found = m_impl.byClass.find(words.substr(at, end - at));
                        found != m_impl.byClass.end())
                        test(found->second);
                }
                at = end + 1;
            }
        }
        if (m_matched.empty())
            return nullptr;
        std::sort(m_matched.begin(), m_matched.end());
        m_matched.erase(std::unique(m_matched.begin(), m_matched.end()), m_matched.end());
        auto found = m_texts.find(m_matched);
        if (found == m_texts.end()) {
            std::string text;
            for (const int index : m_matched)
                text = mdJoinStyle(text, *m_impl.entries[size_t(index)].style);
            found = m_texts.emplace(m_matched, m_document.intern(std::move(text))).first;
        }
        return found->second;
    }

    void style(HtmlNode* element, const std::string* text)
    {
        if (!text)
            return;
        const std::string* old = element->attribute("style");
        if (old && !old->empty()) {
            // An own style (a table cell's alignment) joined once per distinct pair.
            auto& joinedText = m_joined[{ *old, text }];
            if (!joinedText)
                joinedText = m_document.intern(mdJoinStyle(*old, *text));
            element->setSharedAttribute("style", joinedText);
        } else {
            element->setSharedAttribute("style", text);
        }
    }

    const MdInlineStyler::Impl& m_impl;
    HtmlDocument& m_document;
    const bool m_shared;
    std::vector<Level> m_levels;
    std::string m_key;
    // What an element is to the selectors, as a number: by tag for elements without attributes,
    // else by the text of the tag and the attributes that count.
    std::array<int, size_t(HtmlTag::count)> m_plainLocals;
    std::unordered_map<std::string, int, MdStylerTextHash, std::equal_to<>> m_locals;
    int m_localCount = 0;
    std::vector<int> m_contextKey;
    std::unordered_map<std::vector<int>, int, MdStylerIntsHash> m_contexts;
    Features m_lastFeatures;
    std::vector<const std::string*> m_styles; // per context
    std::vector<int> m_matched;
    // Elements that match the same pairs share one text, kept once by the document.
    std::unordered_map<std::vector<int>, const std::string*, MdStylerIntsHash> m_texts;
    std::map<std::pair<std::string, const std::string*>, const std::string*> m_joined;
};

} // namespace

void MdInlineStyler::apply(HtmlDocument& document) const
{
    MdStylerPass(*m_impl, document).run();
}
