/*
 * Holds the Markdown style sheet as two ordered tables of rules and delivers it in two forms. A
 * builder puts the .markdown-body class in front of each row's short selectors and keeps the rows
 * in table order. The light rules stay in memory, where MdInlineStyler compiles their selectors
 * and points at their declarations. The other form is the sheet text: light rules first, then the
 * dark ones inside a media query, joined once and copied out. Both forms depend on row order,
 * since a later declaration overrides an earlier one of the same weight.
 */
#include "export/html/md_css_rules.h"

#include <initializer_list>

namespace {

// One table row, which only borrows its data. The array behind the selector list is a temporary of
// the expression that calls mdCssBuild and is gone when that expression ends, so a row must not be
// stored; the builder copies all its text into strings.
struct MdCssSource {
    std::initializer_list<const char*> selectors; // after ".markdown-body "; "" is the class alone
    const char* style;
};

// Makes one rule per row, in the same order, and does not merge rows with equal selectors. The
// light table has three rows for "input" alone, with other rows between them; merging them would
// move declarations past those rows and could change which one wins for an element that matches
// both.
std::vector<MdCssRule> mdCssBuild(std::initializer_list<MdCssSource> sources)
{
    std::vector<MdCssRule> rules;
    // The rule count equals the row count, so the vector never has to grow and move its rules
    // during the loop.
    rules.reserve(sources.size());
    for (const MdCssSource& source : sources) {
        MdCssRule rule;
        for (const char* selector : source.selectors) {
            const std::string rest(selector);
            // "h1" becomes ".markdown-body h1", and "> :first-child" becomes ".markdown-body >
            // :first-child", which reaches direct children only. The class alone gets no trailing
            // blank: it then lacks the ".markdown-body " lead that HtmlSelector::compileScoped
            // turns into a scope test, and goes on asking for the class on the element itself.
            rule.selectors.push_back(rest.empty() ? std::string(".markdown-body") : ".markdown-body " + rest);
        }
        // Kept as one run of text, neither parsed nor checked. Rows end their declarations with
        // ";", so mdJoinStyle can append the next rule's text directly; it adds a ";" itself when
        // one is missing.
        rule.style = source.style;
        // The rule is declared inside the loop, so the next row starts with an empty selector list
        // even though this one was moved from.
        rules.push_back(std::move(rule));
    }
    return rules;
}

// "inherit" for the colour of every rule that sets one.
constexpr const char* kMdInheritColor = "color:inherit;";

} // namespace

// MdInlineStyler keeps a pointer to each rule's style string and compiles the selectors just once,
// so this vector must keep its address and content for the whole process. That is why it is a
// static handed out by const reference: returning a copy would leave those pointers dangling. The
// first call builds it, and C++ makes calls arriving at the same time from other threads wait
// until it is complete.
const std::vector<MdCssRule>& mdLightCssRules()
{
    // Row order decides what an element ends up with. For an h1, font-size runs through 2em, 32px
    // and 2em again before 20px !important, and the bottom border set by the "h1", "h2" row is
    // removed by a later "border-bottom:none". An !important declaration also beats later plain
    // ones: a p with class mb-0 keeps margin-bottom 0 although the 16px row for p comes further
    // down. In a joined style attribute only order and !important count, while in the sheet text a
    // browser also weighs how specific each selector is.
    static const std::vector<MdCssRule> rules = mdCssBuild({
        { { ".octicon" }, "display:inline-block;fill:currentColor;vertical-align:text-bottom;" },
        { { ".anchor" }, "float:left;line-height:1;margin-left:-20px;padding-right:4px;" },
        { { "h1 .octicon-link", "h2 .octicon-link", "h3 .octicon-link", "h4 .octicon-link", "h5 .octicon-link",
              "h6 .octicon-link" },
            "color:#1b1f23;vertical-align:middle;visibility:hidden;" },
        { { "" },
            "-ms-text-size-adjust:100%;-webkit-text-size-adjust:100%;line-height:1.5;color:#24292e;font-size:16px;"
            "line-height:1.5;word-wrap:break-word;" },
        { { "details" }, "display:block;" },
        { { "summary" }, "display:list-item;" },
        { { "a" }, "background-color:initial;" },
        { { "strong" }, "font-weight:inherit;font-weight:bolder;" },
        { { "h1" }, "font-size:2em;margin:0.67em 0;" },
        { { "img" }, "border-style:none;" },
        { { "code", "kbd", "pre" }, "font-family:monospace, monospace;font-size:1em;" },
        { { "hr" }, "box-sizing:initial;height:0;overflow:visible;" },
        { { "input" }, "font:inherit;margin:0;" },
        { { "input" }, "overflow:visible;" },
        { { "[type='checkbox']" }, "box-sizing:border-box;padding:0;" },
        { { "*" }, "box-sizing:border-box;" },
        { { "input" }, "font-family:inherit;font-size:inherit;line-height:inherit;" },
        { { "a" }, "color:#0366d6;text-decoration:none;" },
        { { "strong" }, "font-weight:600;" },
        { { "hr" },
            "height:0;margin:15px 0;overflow:hidden;background:transparent;border:0;border-bottom:1px solid #dfe2e5;" },
        { { "table" }, "border-spacing:0;border-collapse:collapse;" },
        { { "td", "th" }, "padding:0;" },
        { { "details summary" }, "cursor:pointer;" },
        { { "kbd" },
            "display:inline-block;padding:3px 5px;font:11px SFMono-Regular, Consolas, Liberation Mono, Menlo, "
            "monospace;line-height:10px;color:#444d56;vertical-align:middle;background-color:#fafbfc;border:1px "
            "solid #d1d5da;border-radius:3px;box-shadow:inset 0 -1px 0 #d1d5da;" },
        { { "h1", "h2", "h3", "h4", "h5", "h6" }, "margin-top:0;margin-bottom:0;" },
        { { "h1" }, "font-size:32px;" },
        { { "h1", "h2" }, "font-weight:600;" },
        { { "h2" }, "font-size:24px;" },
        { { "h3" }, "font-size:20px;" },
        { { "h3", "h4" }, "font-weight:600;" },
        { { "h4" }, "font-size:16px;" },
        { { "h5" }, "font-size:14px;" },
        { { "h5", "h6" }, "font-weight:600;" },
        { { "h6" }, "font-size:12px;" },
        { { "p" }, "margin-top:0;margin-bottom:10px;" },
        { { "blockquote" }, "margin:0;" },
        { { "ol", "ul" }, "padding-left:0;margin-top:0;margin-bottom:0;" },
        { { "ol ol", "ul ol" }, "list-style-type:lower-roman;" },
        { { "ol ol ol", "ol ul ol", "ul ol ol", "ul ul ol" }, "list-style-type:lower-alpha;" },
        { { "dd" }, "margin-left:0;" },
        { { "code", "pre" }, "font-size:12px;" },
        { { "pre" }, "margin-top:0;margin-bottom:0;" },
        { { ":checked + .radio-label" }, "position:relative;z-index:1;border-color:#0366d6;" },
        { { ".border" }, "border:1px solid #e1e4e8 !important;" },
        { { ".border-0" }, "border:0 !important;" },
        { { ".border-bottom" }, "border-bottom:1px solid #e1e4e8 !important;" },
        { { ".rounded-1" }, "border-radius:3px !important;" },
        { { ".bg-white" }, "background-color:#fff !important;" },
        { { ".bg-gray-light" }, "background-color:#fafbfc !important;" },
        { { ".text-gray-light" }, "color:#6a737d !important;" },
        { { ".mb-0" }, "margin-bottom:0 !important;" },
        { { ".my-2" }, "margin-top:8px !important;" },
        { { ".pl-0" }, "padding-left:0 !important;" },
        { { ".py-0" }, "padding-top:0 !important;" },
        { { ".pl-1" }, "padding-left:4px !important;" },
        { { ".pl-2" }, "padding-left:8px !important;" },
        { { ".py-2" }, "padding-top:8px !important;" },
        { { ".pl-3", ".px-3" }, "padding-left:16px !important;" },
        { { ".px-3" }, "padding-right:16px !important;" },
        { { ".pl-4" }, "padding-left:24px !important;" },
        { { ".pl-5" }, "padding-left:32px !important;" },
        { { ".pl-6" }, "padding-left:40px !important;" },
        { { ".f6" }, "font-size:12px !important;" },
        { { ".lh-condensed" }, "line-height:1.25 !important;" },
        { { ".text-bold" }, "font-weight:600 !important;" },
        { { ".pl-c" }, "color:#6a737d;" },
        { { ".pl-c1", ".pl-s .pl-v" }, "color:#005cc5;" },
        { { ".pl-e", ".pl-en" }, "color:#6f42c1;" },
        { { ".pl-s .pl-s1", ".pl-smi" }, "color:#24292e;" },
        { { ".pl-ent" }, "color:#22863a;" },
        { { ".pl-k" }, "color:#d73a49;" },
        { { ".pl-pds", ".pl-s", ".pl-s .pl-pse .pl-s1", ".pl-sr", ".pl-sr .pl-cce", ".pl-sr .pl-sra",
              ".pl-sr .pl-sre" },
            "color:#032f62;" },
        { { ".pl-smw", ".pl-v" }, "color:#e36209;" },
        { { ".pl-bu" }, "color:#b31d28;" },
        { { ".pl-ii" }, "color:#fafbfc;background-color:#b31d28;" },
        { { ".pl-c2" }, "color:#fafbfc;background-color:#d73a49;" },
        { { ".pl-sr .pl-cce" }, "font-weight:700;color:#22863a;" },
        { { ".pl-ml" }, "color:#735c0f;" },
        { { ".pl-mh", ".pl-mh .pl-en", ".pl-ms" }, "font-weight:700;color:#005cc5;" },
        { { ".pl-mi" }, "font-style:italic;color:#24292e;" },
        { { ".pl-mb" }, "font-weight:700;color:#24292e;" },
        { { ".pl-md" }, "color:#b31d28;background-color:#ffeef0;" },
        { { ".pl-mi1" }, "color:#22863a;background-color:#f0fff4;" },
        { { ".pl-mc" }, "color:#e36209;background-color:#ffebda;" },
        { { ".pl-mi2" }, "color:#f6f8fa;background-color:#005cc5;" },
        { { ".pl-mdr" }, "font-weight:700;color:#6f42c1;" },
        { { ".pl-ba" }, "color:#586069;" },
        { { ".pl-sg" }, "color:#959da5;" },
        { { ".pl-corl" }, "text-decoration:underline;color:#032f62;" },
        { { ".mb-0" }, "margin-bottom:0 !important;" },
        { { ".my-2" }, "margin-bottom:8px !important;" },
        { { ".my-2" }, "margin-top:8px !important;" },
        { { ".pl-0" }, "padding-left:0 !important;" },
        { { ".py-0" }, "padding-top:0 !important;padding-bottom:0 !important;" },
        { { ".pl-1" }, "padding-left:4px !important;" },
        { { ".pl-2" }, "padding-left:8px !important;" },
        { { ".py-2" }, "padding-top:8px !important;padding-bottom:8px !important;" },
        { { ".pl-3" }, "padding-left:16px !important;" },
        { { ".pl-4" }, "padding-left:24px !important;" },
        { { ".pl-5" }, "padding-left:32px !important;" },
        { { ".pl-6" }, "padding-left:40px !important;" },
        { { ".pl-7" }, "padding-left:48px !important;" },
        { { ".pl-8" }, "padding-left:64px !important;" },
        { { ".pl-9" }, "padding-left:80px !important;" },
        { { ".pl-10" }, "padding-left:96px !important;" },
        { { ".pl-11" }, "padding-left:112px !important;" },
        { { ".pl-12" }, "padding-left:128px !important;" },
        { { "hr" }, "border-bottom-color:#eee;" },
        { { "kbd" },
            "display:inline-block;padding:3px 5px;font:11px SFMono-Regular, Consolas, Liberation Mono, Menlo, "
            "monospace;line-height:10px;color:#444d56;vertical-align:middle;background-color:#fafbfc;border:1px "
            "solid #d1d5da;border-radius:3px;box-shadow:inset 0 -1px 0 #d1d5da;" },
        { { "> :first-child" }, "margin-top:0 !important;" },
        { { "> :last-child" }, "margin-bottom:0 !important;" },
        { { "a:not([href])" }, "color:inherit;text-decoration:none;" },
        { { "blockquote", "details", "dl", "ol", "p", "pre", "table", "ul" }, "margin-top:0;margin-bottom:16px;" },
        { { "hr" }, "height:0.25em;padding:0;margin:24px 0;background-color:#e1e4e8;border:0;" },
        { { "blockquote" }, "padding:0 1em;color:#6a737d;border-left:0.25em solid #dfe2e5;" },
        { { "blockquote > :first-child" }, "margin-top:0;" },
        { { "blockquote > :last-child" }, "margin-bottom:0;" },
        { { "h1", "h2", "h3", "h4", "h5", "h6" },
            "margin-top:24px;margin-bottom:16px;font-weight:600;line-height:1.25;" },
        { { "h1" }, "font-size:2em;" },
        { { "h1", "h2" }, "padding-bottom:0.3em;border-bottom:1px solid #eaecef;" },
        { { "h2" }, "font-size:1.5em;" },
        { { "h3" }, "font-size:1.25em;" },
        { { "h4" }, "font-size:1em;" },
        { { "h5" }, "font-size:0.875em;" },
        { { "h6" }, "font-size:0.85em;color:#6a737d;" },
        { { "ol", "ul" }, "padding-left:2em;" },
        { { "ol ol", "ol ul", "ul ol", "ul ul" }, "margin-top:0;margin-bottom:0;" },
        { { "li" }, "word-wrap:break-all;" },
        { { "li > p" }, "margin-top:16px;" },
        { { "li + li" }, "margin-top:0.25em;" },
        { { "dl" }, "padding:0;" },
        { { "dl dt" }, "padding:0;margin-top:16px;font-size:1em;font-style:italic;font-weight:600;" },
        { { "dl dd" }, "padding:0 16px;margin-bottom:16px;" },
        { { "table" }, "display:block;width:100%;overflow:auto;" },
        { { "table th" }, "font-weight:600;" },
        { { "table td", "table th" }, "padding:6px 13px;border:1px solid #dfe2e5;" },
        { { "table tr" }, "background-color:#fff;border-top:1px solid #c6cbd1;" },
        { { "table tr:nth-child(2n)" }, "background-color:#f6f8fa;" },
        { { "img" }, "max-width:100%;box-sizing:initial;background-color:#fff;" },
        { { "img[align='right']" }, "padding-left:20px;" },
        { { "img[align='left']" }, "padding-right:20px;" },
        { { "code" },
            "padding:0.2em 0.4em;margin:0;font-size:85%;background-color:rgba(27, 31, 35, 0.05);border-radius:3px;" },
        { { "pre" }, "word-wrap:normal;" },
        { { "pre > code" },
            "padding:0;margin:0;font-size:100%;word-break:normal;white-space:pre;background:0 0;border:0;" },
        { { ".highlight" }, "margin-bottom:16px;" },
        { { ".highlight pre" }, "margin-bottom:0;word-break:normal;" },
        { { ".highlight pre", "pre" },
            "padding:16px;overflow:auto;font-size:85%;line-height:1.45;background-color:#f6f8fa;border-radius:3px;" },
        { { "pre code" },
            "display:inline;max-width:auto;padding:0;margin:0;overflow:visible;line-height:inherit;word-wrap:normal;"
            "background-color:initial;border:0;" },
        { { ".commit-tease-sha" }, "display:inline-block;font-family:monospace;font-size:90%;color:#444d56;" },
        { { ".blob-wrapper" }, "overflow-x:auto;overflow-y:hidden;" },
        { { ".blob-wrapper-embedded" }, "max-height:240px;overflow-y:auto;" },
        { { ".blob-num" },
            "width:1%;min-width:50px;padding-right:10px;padding-left:10px;font-family:monospace;font-size:12px;"
            "line-height:20px;color:rgba(27, 31, 35, 0.3);text-align:right;white-space:nowrap;vertical-align:top;"
            "cursor:pointer;user-select:none;" },
        { { ".blob-code" },
            "position:relative;padding-right:10px;padding-left:10px;line-height:20px;vertical-align:top;" },
        { { ".blob-code-inner" },
            "overflow:visible;font-family:monospace;font-size:12px;color:#24292e;word-wrap:normal;white-space:pre;" },
        { { ".tab-size[data-tab-size='1']" }, "-moz-tab-size:1;tab-size:1;" },
        { { ".tab-size[data-tab-size='2']" }, "-moz-tab-size:2;tab-size:2;" },
        { { ".tab-size[data-tab-size='3']" }, "-moz-tab-size:3;tab-size:3;" },
        { { ".tab-size[data-tab-size='4']" }, "-moz-tab-size:4;tab-size:4;" },
        { { ".tab-size[data-tab-size='5']" }, "-moz-tab-size:5;tab-size:5;" },
        { { ".tab-size[data-tab-size='6']" }, "-moz-tab-size:6;tab-size:6;" },
        { { ".tab-size[data-tab-size='7']" }, "-moz-tab-size:7;tab-size:7;" },
        { { ".tab-size[data-tab-size='8']" }, "-moz-tab-size:8;tab-size:8;" },
        { { ".tab-size[data-tab-size='9']" }, "-moz-tab-size:9;tab-size:9;" },
        { { ".tab-size[data-tab-size='10']" }, "-moz-tab-size:10;tab-size:10;" },
        { { ".tab-size[data-tab-size='11']" }, "-moz-tab-size:11;tab-size:11;" },
        { { ".tab-size[data-tab-size='12']" }, "-moz-tab-size:12;tab-size:12;" },
        { { ".task-list-item" }, "list-style-type:none;" },
        { { ".task-list-item + .task-list-item" }, "margin-top:3px;" },
        { { ".task-list-item input" }, "margin:0 0.2em 0.25em -1.6em;vertical-align:middle;" },
        { { "h1" }, "font-size:20px !important;font-style:normal;font-weight:700 !important;" },
        { { "h2" },
            "color:#eba907;font-size:17px !important;font-style:normal;font-weight:600 !important;line-height:140% "
            "!important;letter-spacing:-0.41px;" },
        { { "h3" },
            "color:#000000;font-size:17px !important;font-style:normal;font-weight:500 !important;line-height:130% "
            "!important;letter-spacing:-0.41px;" },
        { { "h4" },
            "color:#000000;font-size:15px !important;font-style:normal;font-weight:600 !important;line-height:140% "
            "!important;" },
        { { "h5" },
            "color:#000000;font-size:15px !important;font-style:normal;font-weight:600 !important;line-height:140% "
            "!important;" },
        { { "h6" },
            "color:#000000;font-size:15px !important;font-style:normal;font-weight:600 !important;line-height:140% "
            "!important;" },
        { { "ol" }, "list-style:auto;" },
        { { "p" },
            "color:#000000;font-size:15px !important;font-style:normal;font-weight:400 !important;line-height:140% "
            "!important;" },
        { { "strong" },
            "color:#000000;font-size:15px !important;font-style:normal;font-weight:600 !important;line-height:140% "
            "!important;" },
        { { "h1", "h2", "h3", "h4", "h5", "h6" }, "border-bottom:none;padding-bottom:0;" },
        { { "hr" }, "height:1px;" },
        { { "ul" }, "list-style:disc;" },
        { { ".task-list-item" }, "list-style-type:circle;" },
        { { ".task-list-item input" }, "display:none !important;" },
        { { ".task-list-item.checked" }, "list-style-type:'\u2713\u00A0\u00A0';" },
    });
    // The closing rows take effect because they come last. A task-list-item is first given
    // list-style-type none, then circle, and one that also has the class checked gets a check mark
    // with two no-break spaces, while the input inside is hidden by display:none !important. A row
    // added below these overrides them where it matches the same element and sets the same
    // property, unless they are !important. A selector that HtmlSelector cannot compile is skipped
    // by the inline styler and then works through the sheet text alone.
    return rules;
}

// Builds a new vector on each call; mdStyleSheetText needs it just once, while filling its cached
// text, and nothing keeps pointers into it. The selectors repeat ones from the light table, so
// they weigh the same there and win by coming later. Sizes, margins and padding are not restated
// and carry over from the light rules. MdInlineStyler reads only the light table, as a style
// attribute cannot hold a media query.
std::vector<MdCssRule> mdDarkCssRules()
{
    // An inherited colour is the parent's computed colour. A strong inside a p takes the colour of
    // the p, which takes that of the elements above it, up to the .markdown-body element. The row
    // for the class alone makes that one inherit too, so the chain continues to whatever encloses
    // the note. Without that row it would stop at the light #24292e.
    const char* const inherit = kMdInheritColor;
    // Used by two rows, since kbd also appears twice in the light table. Its padding, font and
    // radius still come from there.
    const char* const kbd
        = "color:inherit;background-color:inherit;border:1px solid inherit;box-shadow:inset 0 -1px 0 inherit;";
    // For rows whose light counterpart sets both a text colour and a background, such as .pl-md
    // with #b31d28 on #ffeef0. Handing back the text colour alone would leave the viewer's colour
    // on the pale light background. A background is not inherited by default, so it has to be
    // asked for by name.
    const char* const colorAndBackground = "color:inherit;background-color:inherit;";
    // A row has to repeat !important where the light one has it, or the light value stays:
    // .text-gray-light needs "color:inherit !important" to replace its #6a737d. The p row can do
    // without, because the light #000000 is a plain declaration, although the font-size beside it
    // is !important. A colour with no row here is kept, as with the #eba907 of h2.
    return mdCssBuild({
        { { ".octicon" }, "fill:inherit;" },
        { { "h1 .octicon-link", "h2 .octicon-link", "h3 .octicon-link", "h4 .octicon-link", "h5 .octicon-link",
              "h6 .octicon-link" },
            inherit },
        { { "" }, inherit },
        { { "a" }, "background-color:initial;" },
        { { "a" }, inherit },
        { { "hr" }, "border-bottom:1px solid inherit;" },
        { { "kbd" }, kbd },
        { { ":checked + .radio-label" }, "border-color:inherit;" },
        { { ".border" }, "border:1px solid inherit !important;" },
        { { ".border-bottom" }, "border-bottom:1px solid inherit !important;" },
        { { ".bg-white" }, "background-color: transparent !important;" },
        { { ".bg-gray-light" }, "background-color:inherit !important;" },
        { { ".text-gray-light" }, "color:inherit !important;" },
        { { ".pl-c" }, inherit },
        { { ".pl-c1", ".pl-s .pl-v" }, inherit },
        { { ".pl-e", ".pl-en" }, inherit },
        { { ".pl-s .pl-s1", ".pl-smi" }, inherit },
        { { ".pl-ent" }, inherit },
        { { ".pl-k" }, inherit },
        { { ".pl-pds", ".pl-s", ".pl-s .pl-pse .pl-s1", ".pl-sr", ".pl-sr .pl-cce", ".pl-sr .pl-sra",
              ".pl-sr .pl-sre" },
            inherit },
        { { ".pl-smw", ".pl-v" }, inherit },
        { { ".pl-bu" }, inherit },
        { { ".pl-ii" }, colorAndBackground },
        { { ".pl-c2" }, colorAndBackground },
        { { ".pl-sr .pl-cce" }, inherit },
        { { ".pl-ml" }, inherit },
        { { ".pl-mh", ".pl-mh .pl-en", ".pl-ms" }, inherit },
        { { ".pl-mi" }, inherit },
        { { ".pl-mb" }, inherit },
        { { ".pl-md" }, colorAndBackground },
        { { ".pl-mi1" }, colorAndBackground },
        { { ".pl-mc" }, colorAndBackground },
        { { ".pl-mi2" }, colorAndBackground },
        { { ".pl-mdr" }, inherit },
        { { ".pl-ba" }, inherit },
        { { ".pl-sg" }, inherit },
        { { ".pl-corl" }, inherit },
        { { "hr" }, "border-bottom-color:inherit;" },
        { { "kbd" }, kbd },
        { { "a:not([href])" }, "color:inherit;text-decoration:none;" },
        { { "hr" }, "background-color:inherit;" },
        { { "blockquote" }, "color:inherit;border-left:0.25em solid inherit;" },
        { { "h1", "h2" }, "border-bottom:1px solid inherit;" },
        { { "h6" }, inherit },
        { { "table td", "table th" }, "border:1px solid inherit;" },
        { { "table tr" }, "background-color:inherit;border-top:1px solid inherit;" },
        { { "table tr:nth-child(2n)" }, "background-color:inherit;" },
        { { "img" }, "background-color:inherit;" },
        { { "code" }, "background-color:inherit;" },
        { { ".highlight pre", "pre" }, "background-color:inherit;" },
        { { ".commit-tease-sha" }, inherit },
        { { ".blob-num" }, inherit },
        { { ".blob-code-inner" }, inherit },
        { { "h3" }, inherit },
        { { "h4" }, inherit },
        { { "h5" }, inherit },
        { { "h6" }, inherit },
        { { "p" }, inherit },
        { { "strong" }, inherit },
    });
}

namespace {

// Appends one line per rule, for example ".markdown-body td, .markdown-body th { padding:0; }".
// Line breaks go between rules, not before the first or after the last, so the caller decides what
// surrounds the block, and an empty list appends nothing. Nothing is escaped: the text is meant
// for a style element, whose content htmlSerializeChildren also writes unchanged.
void mdCssWrite(const std::vector<MdCssRule>& rules, std::string& out)
{
    // Whether out is empty cannot serve as this test: when the dark rules are written, out already
    // holds the light ones and the opening of the media query.
    bool first = true;
    for (const MdCssRule& rule : rules) {
        if (!first)
            out += '\n';
        first = false;
        for (size_t i = 0; i < rule.selectors.size(); ++i) {
            // The comma goes before every selector but the first. A stray one at either end would
            // make the selector list invalid, and a browser would then drop the whole rule.
            if (i)
                out += ", ";
            out += rule.selectors[i];
        }
        out += " { ";
        out += rule.style;
        out += " }";
    }
}

} // namespace

// Returns a copy of the cached text, so a caller may change or move its own string without
// affecting later calls. The first call also builds the light rules if nothing has asked for them
// yet.
std::string mdStyleSheetText()
{
    // The rules never change: written once.
    static const std::string sheet = [] {
        std::string text;
        // The light rules must come first. A media query adds no weight to the selectors inside
        // it, so with equal selectors the later rule wins; in the opposite order the light colours
        // would override the dark ones even under the dark scheme.
        mdCssWrite(mdLightCssRules(), text);
        // The writer leaves its last line open, so the first line break ends that line and the
        // second makes the blank one. The query's brace stays open across the next call.
        text += "\n\n@media (prefers-color-scheme: dark) {\n";
        // The temporary vector lives until this statement ends, which is long enough because the
        // writer copies its text into the sheet.
        mdCssWrite(mdDarkCssRules(), text);
        // Ends the last dark rule's line, then closes the media query; without this brace the
        // block would be left open at the end of the sheet.
        text += "\n}";
        return text;
    }();
    return sheet;
}
