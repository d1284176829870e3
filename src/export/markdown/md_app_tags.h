#pragma once

#include "export/html/html_node.h"

#include <optional>
#include <string>
#include <string_view>

// The few tags the app writes into the Markdown it prints (timed transcript lines, to-do rows,
// quiz options and flash answers as paragraphs; a notebook's note headings, separators and tag
// chips). Only these exact forms count, so a note's own HTML still prints as the text it is:
//   <p> and <p class="...">, <h1> to <h6>, <strong> and <strong style="color: #hex;">,
//   <hr>, <hr/>, <hr /> and <hr style="color: #hex; height: 24px;" />, and their end tags.
struct MdAppTag {
    enum class Kind { open, close, empty };
    Kind kind = Kind::open;
    HtmlTag tag = HtmlTag::text;
    std::string className; // p only
    std::string style; // strong and hr only, as written
};

// The tag `literal` ("<p class=\"x\">") stands for; none for any other text.
std::optional<MdAppTag> mdReadAppTag(std::string_view literal);
// Raw HTML text with its character references decoded: &lt; &gt; &amp; &quot; &apos; &nbsp; and
// numeric ones; any other "&" stays as it is.
std::string mdDecodeReferences(std::string_view text);
