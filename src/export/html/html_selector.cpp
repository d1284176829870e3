/*
 * Compiles a subset of CSS selectors into parts joined by combinators and tests them from right to
 * left: the last part must fit the element itself, the earlier ones its ancestors or preceding
 * siblings. Syntax outside the subset gives no selector, while an unknown tag gives one that
 * matches nothing. compileScoped drops a leading scope class and relies on the marks left on the
 * elements instead. Positions and scope marks must therefore be up to date
 * (HtmlDocument::numberElements and markScope, or markInOrder) before such selectors are matched.
 */
#include "export/html/html_selector.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

bool selectorNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Returns an empty view and leaves the position alone when no name starts here. The view points
// into `text`, so compile copies the names it keeps.
std::string_view selectorReadName(std::string_view text, size_t& position)
{
    const size_t start = position;
    while (position < text.size() && selectorNameChar(text[position]))
        ++position;
    return text.substr(start, position - start);
}

std::optional<HtmlTag> selectorTagOf(std::string_view name)
{
    // Starts at html to leave out the text and document entries, which are not elements.
    for (int i = int(HtmlTag::html); i < int(HtmlTag::count); ++i) {
        if (htmlTagName(HtmlTag(i)) == name)
            return HtmlTag(i);
    }
    return std::nullopt;
}

// "an+b", "2n", "odd", "even", "3".
bool selectorParseNth(std::string_view text, int& a, int& b)
{
    // Blanks and case go first, so "2N + 1" is read as "2n+1".
    std::string compact;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (compact == "odd") {
        a = 2, b = 1;
        return true;
    }
    if (compact == "even") {
        a = 2, b = 0;
        return true;
    }
    const size_t n = compact.find('n');
    auto number = [](std::string_view digits, int& out) {
        // from_chars accepts a minus sign but not a plus.
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        // The whole text must be used up, so "3x" fails, and so does an empty argument.
        return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
    };
    if (n == std::string::npos) {
        a = 0;
        return number(compact, b);
    }
    const std::string_view head(compact.data(), n);
    // No digits before the n mean 1 or -1: "-n+3" has the head "-" and the tail "+3", giving a =
    // -1 and b = 3, the first three elements.
    if (head.empty() || head == "+")
        a = 1;
    else if (head == "-")
        a = -1;
    else if (!number(head, a))
        return false;
    const std::string_view tail = std::string_view(compact).substr(n + 1);
    b = 0;
    return tail.empty() || number(tail, b);
}

} // namespace

// Each round of the outer loop reads one part and, unless the text ends, the combinator after it:
// "ul > li.done" gives the parts ul and li.done and one child combinator. Combinator i joins parts
// i and i + 1, which matchesFrom relies on.
std::optional<HtmlSelector> HtmlSelector::compile(std::string_view text)
{
    HtmlSelector selector;
    size_t position = 0;
    // Reports whether it skipped anything, because a blank may itself be the descendant
    // combinator.
    auto skipBlanks = [&] {
        const size_t start = position;
        while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        return position > start;
    };
    skipBlanks();
    while (position < text.size()) {
        Part part;
        bool any = false;
        if (text[position] == '*') {
            ++position;
            any = true;
        } else if (selectorNameChar(text[position])) {
            const std::string_view name = selectorReadName(text, position);
            // Reading goes on after an unknown tag, so a syntax error further on still rejects the
            // text.
            if (const std::optional<HtmlTag> tag = selectorTagOf(name))
                part.tag = *tag;
            else
                selector.m_never = true;
            any = true;
        }
        while (position < text.size()) {
            const char c = text[position];
            if (c == '.') {
                ++position;
                const std::string_view name = selectorReadName(text, position);
                if (name.empty())
                    return std::nullopt;
                part.classes.emplace_back(name);
            } else if (c == '[') {
                const size_t end = text.find(']', position);
                if (end == std::string_view::npos)
                    return std::nullopt;
                std::string_view inside = text.substr(position + 1, end - position - 1);
                position = end + 1;
                Attribute attribute;
                const size_t equals = inside.find('=');
                attribute.name = std::string(inside.substr(0, equals));
                if (equals != std::string_view::npos) {
                    std::string_view value = inside.substr(equals + 1);
                    // Quotes are removed as a matching pair; the size check keeps a single quote
                    // character from counting as both ends.
                    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"')
                        && value.back() == value.front())
                        value = value.substr(1, value.size() - 2);
                    attribute.value = std::string(value);
                    attribute.test = Attribute::Test::equals;
                }
                if (attribute.name.empty())
                    return std::nullopt;
                part.attributes.push_back(std::move(attribute));
            } else if (c == ':') {
                ++position;
                const std::string_view name = selectorReadName(text, position);
                std::string_view argument;
                if (position < text.size() && text[position] == '(') {
                    const size_t end = text.find(')', position);
                    if (end == std::string_view::npos)
                        return std::nullopt;
                    argument = text.substr(position + 1, end - position - 1);
                    position = end + 1;
                }
                if (name == "first-child" && argument.empty()) {
                    part.firstChild = true;
                } else if (name == "last-child" && argument.empty()) {
                    part.lastChild = true;
                } else if (name == "nth-child") {
                    part.nthChild = true;
                    // An nth-child without an argument is rejected here, since an empty text does
                    // not parse.
                    if (!selectorParseNth(argument, part.nthA, part.nthB))
                        return std::nullopt;
                } else if (name == "not" && argument.size() > 2 && argument.front() == '[' && argument.back() == ']'
                    && argument.find('=') == std::string_view::npos) {
                    // The brackets are cut off, so ":not([href])" stores the name href with the
                    // absent test.
                    part.attributes.push_back(
                        { std::string(argument.substr(1, argument.size() - 2)), {}, Attribute::Test::absent });
                } else {
                    return std::nullopt;
                }
            } else {
                break;
            }
            any = true;
        }
        // Nothing was read: the character is outside the subset, like "#", or a combinator stands
        // where a part should, as in "> p". Going on would add an empty part that puts no
        // condition on the element.
        if (!any)
            return std::nullopt;
        selector.m_parts.push_back(std::move(part));
        const bool blank = skipBlanks();
        // Trailing blanks end the text here, before they could be taken for a descendant
        // combinator.
        if (position >= text.size())
            break;
        const char c = text[position];
        // Tested before the blank, because "ul > li" has a blank in front of its sign too.
        if (c == '>' || c == '+') {
            ++position;
            skipBlanks();
            selector.m_combinators.push_back(c == '>' ? Combinator::child : Combinator::adjacent);
        } else if (blank) {
            selector.m_combinators.push_back(Combinator::descendant);
        } else {
            return std::nullopt; // "~", ",", or anything else
        }
        // Rejects a combinator with nothing after it, as in "ul >".
        if (position >= text.size())
            return std::nullopt;
    }
    if (selector.m_parts.empty() || selector.m_combinators.size() + 1 != selector.m_parts.size())
        return std::nullopt;
    return selector;
}

// With the scope class "md", ".md ul > li" becomes "ul > li" with Scope::descendant, and ".md > p"
// becomes "p" with Scope::child. Matching then reads a mark instead of searching the ancestors for
// the class. Selectors of another shape come back as compile made them.
std::optional<HtmlSelector> HtmlSelector::compileScoped(std::string_view text, std::string_view scopeClass)
{
    std::optional<HtmlSelector> selector = compile(text);
    // A lone part describes the scope element itself and "+" leads to its sibling; neither has to
    // lie inside the scope.
    if (!selector || selector->m_parts.size() < 2 || selector->m_combinators.front() == Combinator::adjacent)
        return selector;
    const Part& scope = selector->m_parts.front();
    // The first part may ask for the scope class and nothing else, or dropping it would lose a
    // condition.
    if (scope.tag != HtmlTag::count || scope.classes.size() != 1 || scope.classes.front() != scopeClass
        || !scope.attributes.empty() || scope.firstChild || scope.lastChild || scope.nthChild)
        return selector;
    // Every remaining part matches an element inside the scope, the leftmost one below it or
    // right below it.
    selector->m_scope = selector->m_combinators.front() == Combinator::child ? Scope::child : Scope::descendant;
    // A part and a combinator go together, which keeps one combinator fewer than parts. `scope`
    // refers into this vector and must not be read after the erase.
    selector->m_parts.erase(selector->m_parts.begin());
    selector->m_combinators.erase(selector->m_combinators.begin());
    return selector;
}

// A class the matched element must have, taken from the last part, so a caller can rule out
// elements without it; empty when that part names none. For "ul .a.b" it is "a", a necessary
// condition but not the whole test.
const std::string& HtmlSelector::keyClass() const
{
    static const std::string none;
    const Part& part = m_parts.back();
    return part.classes.empty() ? none : part.classes.front();
}

// True for selectors like ".md p" after compileScoped: the element's tag and its inScope mark then
// decide the match alone. ".md > p" fails on the scope kind and ".md p.note" on the class.
bool HtmlSelector::asksOnlyScopeAndTag() const
{
    const Part& part = m_parts.front();
    return !m_never && m_scope == Scope::descendant && m_parts.size() == 1 && part.classes.empty()
        && part.attributes.empty() && !part.firstChild && !part.lastChild && !part.nthChild;
}

bool HtmlSelector::partMatches(const Part& part, const HtmlNode* element)
{
    // HtmlTag::count stands for a part without a tag, which fits any element.
    if (part.tag != HtmlTag::count && element->tag() != part.tag)
        return false;
    for (const std::string& name : part.classes) {
        if (!element->hasClass(name))
            return false;
    }
    for (const Attribute& attribute : part.attributes) {
        const std::string* value = element->attribute(attribute.name);
        switch (attribute.test) {
        case Attribute::Test::exists:
            if (!value)
                return false;
            break;
        case Attribute::Test::equals:
            if (!value || *value != attribute.value)
                return false;
            break;
        case Attribute::Test::absent:
            if (value)
                return false;
            break;
        }
    }
    // Both position tests and nth-child read marks stored on the element, not the tree itself.
    if (part.firstChild && element->elementIndex() != 1)
        return false;
    if (part.lastChild && !element->isLastElement())
        return false;
    if (part.nthChild && !nthMatches(part.nthA, part.nthB, element->elementIndex()))
        return false;
    return true;
}

// Looks for a whole n >= 0 with a * n + b == index. For 2n+1, index 5 gives offset 4 and n = 2, a
// match; for -n+3, index 5 gives offset 2 and n = -2, none. Testing a == 0 first avoids dividing
// by zero.
bool HtmlSelector::nthMatches(int a, int b, int index)
{
    const int offset = index - b;
    return a == 0 ? offset == 0 : (offset % a == 0 && offset / a >= 0);
}

// Appends what the match depends on besides tags, classes, first and last position and scope. The
// flag is true when the attribute's value matters and false when just its presence does. Repeated
// tests are not merged.
void HtmlSelector::collectTests(
    std::vector<std::pair<std::string, bool>>& attributes, std::vector<std::pair<int, int>>& nthTests) const
{
    for (const Part& part : m_parts) {
        for (const Attribute& attribute : part.attributes)
            attributes.emplace_back(attribute.name, attribute.test == Attribute::Test::equals);
        if (part.nthChild)
            nthTests.emplace_back(part.nthA, part.nthB);
    }
}

// The longest unbroken chain of "+": "a + b + c > d + e" runs 1, 2, 0, 1 and gives 2. So many
// preceding siblings in a row can bear on a match.
int HtmlSelector::siblingRun() const
{
    int longest = 0;
    int run = 0;
    for (const Combinator combinator : m_combinators) {
        run = combinator == Combinator::adjacent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Tests part `index` on the element, then looks for a place for the parts to its left. An element
// must fit its own part before any relative is tried.
bool HtmlSelector::matchesFrom(size_t index, const HtmlNode* element) const
{
    // Checked again at each step, so ancestors outside the scope cannot stand in for a part.
    if (m_scope != Scope::none && !element->inScope())
        return false;
    if (!partMatches(m_parts[index], element))
        return false;
    // The leftmost part has no combinator left; for Scope::child its parent must be the scope
    // element itself.
    if (index == 0) {
        const HtmlNode* parent = element->parent();
        return m_scope != Scope::child || (parent && parent->isElement() && parent->carriesScope());
    }
    switch (m_combinators[index - 1]) {
    case Combinator::child: {
        const HtmlNode* parent = element->parent();
        return parent && parent->isElement() && matchesFrom(index - 1, parent);
    }
    case Combinator::adjacent: {
        const HtmlNode* previous = element->previousElementSibling();
        return previous && matchesFrom(index - 1, previous);
    }
    case Combinator::descendant:
        // Ancestors leave the scope only upwards: a scoped walk stops there.
        for (const HtmlNode* ancestor = element->parent();
             ancestor && ancestor->isElement() && (m_scope == Scope::none || ancestor->inScope());
             ancestor = ancestor->parent()) {
            // A failed ancestor does not end the search. For "div > ul li" with nested lists, the
            // inner ul sits in an li and fails, while the outer one below the div can still match.
            if (matchesFrom(index - 1, ancestor))
                return true;
        }
        return false;
    }
    return false;
}

// Null and text nodes give false. compile lets no selector through without parts, so the last
// index exists.
bool HtmlSelector::matches(const HtmlNode* element) const
{
    return !m_never && element && element->isElement() && matchesFrom(m_parts.size() - 1, element);
}
