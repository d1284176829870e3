#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QMarginsF>

#include <array>
#include <functional>
#include <optional>

struct WColorTheme;

// What a Markdown view is built with (the view's construction arguments).
struct MyMarkdownOptions {
    // The paragraph style; its size drives every derived size.
    WTextStyle style;
    std::optional<WTextStyle> h1Style {};
    std::optional<WTextStyle> h2Style {};
    std::optional<WTextStyle> h3Style {};
    std::optional<WTextStyle> h4Style {};
    std::optional<WTextStyle> h5Style {};
    std::optional<WTextStyle> h6Style {};
    // Colour of the default level-1 and level-2 headings.
    WColor highlineColor = 0xFFEBA907;
    // Without it, the theme's link blue.
    std::optional<WColor> linkColor {};
    std::function<void(const QString& target)> onTapLink {};
    bool selectable = false;
    // False for text from outside (web pages): HTML tags in it are shown as text.
    bool rawHtml = true;
};

// Syntax colours of code blocks (the a11y-light scheme).
struct MdCodeColors {
    WColor comment = 0xFF696969; // comments, quotes
    WColor variable = 0xFFD91E18; // variables, tags, names, selectors, regular expressions, deletions
    WColor literal = 0xFFAA5D00; // numbers, built-ins, literals, types, parameters, meta, attributes
    WColor string = 0xFF008000; // strings, symbols, bullets, additions
    WColor title = 0xFF007FAA; // titles, sections
    WColor keyword = 0xFF7928A1; // keywords, selector tags
    WColor plain = 0xFF545454;
    WColor plainBackground = 0xFFFEFEFE;
};

// The resolved look of a Markdown view: every style and size it draws with, a pure function of
// its options, the theme in force and the screen scale.
struct MyMarkdownStyle {
    double baseSize = 0; // B
    double strongSize = 0; // S
    WTextStyle paragraph;
    WTextStyle strong;
    std::array<WTextStyle, 6> headings;
    // Text without a colour of its own takes this one.
    WColor text;

    WTextStyle codeSpan; // the paragraph style on `codeSpanBackground`
    WColor codeSpanBackground;

    double codeBlockTextSize = 16;
    double codeBlockPadding = 16;
    double codeBlockRadius = 8;
    double codeBlockMargin = 8;
    WColor codeBlockBackground;
    MdCodeColors code;

    double quoteBarWidth = 4;
    WColor quoteBar;
    WColor quoteText;
    QMarginsF quotePadding { 16, 2, 0, 2 };
    double quoteMargin = 8;

    double listIndent = 0; // B × 1.3 + 8 scaled units
    double listBottomMargin = 0;

    WColor link;

    int fixedTableColumns = 4;
    double tableColumnWidth = 0; // the larger of 50 units and 44 % of the window
    double cellPaddingHorizontal = 8;
    double cellPaddingVertical = 4;
    WColor tableBorder;

    double blockMargin = 8; // above and below each block

    // A task item's box sits where the text of other items starts, its text after the box.
    double taskBoxExtent = 0; // 18 scaled units
    double taskBoxGap = 0; // 8 scaled units, between the box and the text
    double checkboxSize = 24;
    double checkboxBorderWidth = 1.5;
    WColor ruleColor;
};

MyMarkdownStyle resolveMyMarkdownStyle(const MyMarkdownOptions& options, const WColorTheme& theme, bool light);
// The theme in force (light or dark by the app-wide test).
MyMarkdownStyle resolveMyMarkdownStyle(const MyMarkdownOptions& options);
