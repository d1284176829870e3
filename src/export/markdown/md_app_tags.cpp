/*
 * Recognises a small fixed set of HTML tags by exact form and decodes character references in raw
 * text. mdReadAppTag cuts the brackets and slash off a literal, looks the name up and then lets
 * the appTag helpers check the one attribute that the element may carry; any mismatch on the way
 * gives nullopt, so the caller can treat the literal as text. mdDecodeReferences is independent of
 * it and works in one pass from left to right. Neither function keeps state between calls.
 */
#include "export/markdown/md_app_tags.h"

#include <QString>

#include <array>
#include <cstdint>

namespace {

bool appTagIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view appTagTrim(std::string_view text)
{
    while (!text.empty() && appTagIsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && appTagIsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool appTagIsHex(std::string_view text)
{
    // Three, six or eight digits pass; the four-digit form is refused.
    if (text.size() != 3 && text.size() != 6 && text.size() != 8)
        return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

// "24", "24px", "1.5px".
bool appTagIsLength(std::string_view text)
{
    // The size test leaves a bare "px" whole, and it then fails on the letter p.
    if (text.size() > 2 && text.substr(text.size() - 2) == "px")
        text.remove_suffix(2);
    bool digits = false;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // A second point falls through to the refusal, so "1.2.3" is no length, and the digits
            // flag refuses a lone ".".
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Declarations of a colour and, where `height` is allowed, a height; nothing else.
bool appTagIsStyle(std::string_view style, bool height)
{
    bool any = false;
    while (!style.empty()) {
        const size_t end = style.find(';');
        const std::string_view piece = appTagTrim(style.substr(0, end));
        // The view moves past each ";" as it goes. For "color: #fff; height: 24px;" the last step
        // leaves it empty, which ends the loop without an extra piece.
        style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
        if (piece.empty())
            continue;
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos)
            return false;
        const std::string_view name = appTagTrim(piece.substr(0, colon));
        const std::string_view value = appTagTrim(piece.substr(colon + 1));
        if (name == "color") {
            if (value.empty() || value.front() != '#' || !appTagIsHex(value.substr(1)))
                return false;
        } else if (!(height && name == "height" && appTagIsLength(value))) {
            return false;
        }
        any = true;
    }
    // At least one declaration is required, so an empty or blank style value is refused.
    return any;
}

bool appTagIsClassName(std::string_view value)
{
    // An empty value passes and means no class. Quotes, brackets and "&" are outside the accepted
    // set.
    for (const char c : value) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

// `rest` is what follows the tag name inside the brackets: nothing, or one attribute
// `name="value"`. False for anything else; `value` receives the attribute's value.
bool appTagOneAttribute(std::string_view rest, std::string_view name, std::optional<std::string_view>& value)
{
    // On an empty rest the function succeeds and leaves `value` unset, which is how callers tell a
    // missing attribute from an empty one.
    rest = appTagTrim(rest);
    if (rest.empty())
        return true;
    if (rest.substr(0, name.size()) != name)
        return false;
    // A longer name is caught one step later: for "classy=" the remainder starts with "y" and not
    // with "=".
    rest = appTagTrim(rest.substr(name.size()));
    if (rest.empty() || rest.front() != '=')
        return false;
    rest = appTagTrim(rest.substr(1));
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
        return false;
    // A second attribute shows up as an inner quote: `class="a" id="b"` leaves `a" id="b` between
    // the outer quotes and is refused.
    const std::string_view inner = rest.substr(1, rest.size() - 2);
    if (inner.find('"') != std::string_view::npos)
        return false;
    value = inner;
    return true;
}

void appTagAppendUtf8(std::string& out, uint32_t code)
{
    // Going through QString gives the right byte count for every code point, including those above
    // 0xFFFF that take four bytes. The caller has already ruled out surrogates and values above
    // 0x10FFFF.
    const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    out += text.toStdString();
}

} // namespace

std::optional<MdAppTag> mdReadAppTag(std::string_view literal)
{
    if (literal.size() < 3 || literal.front() != '<' || literal.back() != '>')
        return std::nullopt;
    std::string_view inside = literal.substr(1, literal.size() - 2);
    MdAppTag tag;
    // The leading slash is tested first, so "</p/>" keeps its last slash in the name, "p/", and
    // matches nothing.
    if (!inside.empty() && inside.front() == '/') {
        tag.kind = MdAppTag::Kind::close;
        inside.remove_prefix(1);
    } else if (!inside.empty() && inside.back() == '/') {
        tag.kind = MdAppTag::Kind::empty;
        inside.remove_suffix(1);
    }
    size_t nameEnd = 0;
    while (nameEnd < inside.size() && !appTagIsBlank(inside[nameEnd]))
        ++nameEnd;
    const std::string_view name = inside.substr(0, nameEnd);
    const std::string_view rest = inside.substr(nameEnd);
    static constexpr std::array<std::pair<std::string_view, HtmlTag>, 9> kNames { {
        { "p", HtmlTag::p },
        { "h1", HtmlTag::h1 },
        { "h2", HtmlTag::h2 },
        { "h3", HtmlTag::h3 },
        { "h4", HtmlTag::h4 },
        { "h5", HtmlTag::h5 },
        { "h6", HtmlTag::h6 },
        { "strong", HtmlTag::strong },
        { "hr", HtmlTag::hr },
    } };
    for (const auto& [known, element] : kNames) {
        if (name == known)
            tag.tag = element;
    }
    // HtmlTag::text is the default of MdAppTag and is not in the table, so here it means that no
    // name matched. The comparison is case-sensitive: "<P>" ends here.
    if (tag.tag == HtmlTag::text)
        return std::nullopt;

    if (tag.kind == MdAppTag::Kind::close) {
        // An end tag may have blanks after its name, as in "</p >", but no attribute.
        if (!appTagTrim(rest).empty() || tag.tag == HtmlTag::hr)
            return std::nullopt;
        return tag;
    }
    // A rule has no content: "<hr>" is as empty as "<hr />".
    if (tag.tag == HtmlTag::hr)
        tag.kind = MdAppTag::Kind::empty;
    else if (tag.kind == MdAppTag::Kind::empty)
        return std::nullopt;

    std::optional<std::string_view> value;
    if (tag.tag == HtmlTag::p) {
        // A missing attribute is fine and leaves className empty; a present one must pass the
        // character check.
        if (!appTagOneAttribute(rest, "class", value) || (value && !appTagIsClassName(*value)))
            return std::nullopt;
        tag.className = std::string(value.value_or(std::string_view()));
    } else if (tag.tag == HtmlTag::strong || tag.tag == HtmlTag::hr) {
        // Both elements may have a colour, but a height is accepted for hr alone.
        if (!appTagOneAttribute(rest, "style", value) || (value && !appTagIsStyle(*value, tag.tag == HtmlTag::hr)))
            return std::nullopt;
        tag.style = std::string(value.value_or(std::string_view()));
    } else if (!appTagTrim(rest).empty()) {
        return std::nullopt;
    }
    return tag;
}

std::string mdDecodeReferences(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamed { {
        { "lt", "<" },
        { "gt", ">" },
        { "amp", "&" },
        { "quot", "\"" },
        { "apos", "'" },
        { "nbsp", "\xC2\xA0" },
    } };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // The nearest ";" may belong to a later reference. In "&foo &lt;" the first name reads
        // "foo &lt", matches nothing, and scanning resumes right after the first "&", so "&lt;" is
        // still decoded.
        const size_t semi = text.find(';', amp);
        // References are short; a far-away ";" belongs to something else.
        if (semi == std::string_view::npos || semi - amp > 10) {
            out += '&';
            i = amp + 1;
            continue;
        }
        const std::string_view name = text.substr(amp + 1, semi - amp - 1);
        bool decoded = false;
        if (name.size() > 1 && name.front() == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t code = 0;
            bool ok = !digits.empty();
            for (const char c : digits) {
                uint32_t digit = 0;
                if (c >= '0' && c <= '9')
                    digit = uint32_t(c - '0');
                else if (hex && c >= 'a' && c <= 'f')
                    digit = uint32_t(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F')
                    digit = uint32_t(c - 'A' + 10);
                else
                    ok = false;
                // The length limit leaves at most eight decimal or seven hex digits, so the sum
                // cannot overflow 32 bits. The largest code point, "&#x10FFFF;", has its ";" nine
                // places after the "&" and fits.
                code = code * (hex ? 16 : 10) + digit;
                if (code > 0x10FFFF)
                    ok = false;
            }
            // NUL and surrogates are no characters: they stay as written.
            if (ok && code != 0 && (code < 0xD800 || code > 0xDFFF)) {
                appTagAppendUtf8(out, code);
                decoded = true;
            }
        } else {
            for (const auto& [known, replacement] : kNamed) {
                if (name == known) {
                    out.append(replacement);
                    decoded = true;
                }
            }
        }
        if (decoded) {
            // Decoded output is not scanned again: "&amp;lt;" becomes the text "&lt;" and not "<".
            i = semi + 1;
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    return out;
}
