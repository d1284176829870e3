#pragma once

#include "export/html/html_node.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A compiled CSS selector, matched right to left. Supported: type, "*", class, [attr],
// [attr='v'], :not([attr]), :first-child, :last-child, :nth-child(an+b), and the descendant,
// child (">") and adjacent-sibling ("+") combinators. Anything else does not compile.
class HtmlSelector {
public:
    static std::optional<HtmlSelector> compile(std::string_view text);
    // As compile, but a leading ".<scopeClass> " or ".<scopeClass> > " becomes a test of the marks
    // HtmlDocument::markScope leaves (with the same class), so a match never walks up to the
    // scope's root.
    static std::optional<HtmlSelector> compileScoped(std::string_view text, std::string_view scopeClass);

    // Needs HtmlDocument::numberElements for the position tests.
    bool matches(const HtmlNode* element) const;

    // What the rightmost part asks for, to index selectors: a tag (count when any), else a class
    // (empty when none). `never` when it names an element the converter never makes.
    HtmlTag keyTag() const { return m_parts.back().tag; }
    const std::string& keyClass() const;
    bool never() const { return m_never; }
    // True for a scoped selector of one part that names at most a tag: an element matches it
    // exactly when it is inside the scope and of that tag.
    bool asksOnlyScopeAndTag() const;

    // What matching reads of an element besides tags, classes and the first and last child
    // tests, for callers that share one result between elements alike in all of it: adds each
    // attribute tested (true when its value is compared, not only its presence) and the (a, b)
    // of every :nth-child(an+b).
    void collectTests(
        std::vector<std::pair<std::string, bool>>& attributes, std::vector<std::pair<int, int>>& nthTests) const;
    // The longest run of "+" combinators: how many earlier siblings a match may look at.
    int siblingRun() const;
    // Whether the 1-based `index` is a + b times some n >= 0.
    static bool nthMatches(int a, int b, int index);

private:
    struct Attribute {
        enum class Test { exists, equals, absent };
        std::string name;
        std::string value;
        Test test = Test::exists;
    };
    struct Part {
        HtmlTag tag = HtmlTag::count; // count: any element
        std::vector<std::string> classes;
        std::vector<Attribute> attributes;
        bool firstChild = false;
        bool lastChild = false;
        bool nthChild = false;
        int nthA = 0;
        int nthB = 0;
    };
    enum class Combinator { descendant, child, adjacent };

    static bool partMatches(const Part& part, const HtmlNode* element);
    bool matchesFrom(size_t index, const HtmlNode* element) const;

    std::vector<Part> m_parts; // left to right
    std::vector<Combinator> m_combinators; // m_combinators[i] joins part i and part i + 1
    bool m_never = false;
    // What the dropped leading scope part asked: every part matches an element inside the scope,
    // and the leftmost one is below the scope's root or right below it.
    enum class Scope : std::uint8_t { none, descendant, child };
    Scope m_scope = Scope::none;
};
