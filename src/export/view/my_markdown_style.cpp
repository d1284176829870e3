/*
 * Turns a view's options, the theme and the screen scale into the styles, colours and sizes
 * Markdown is drawn with. The longer overload does the work; the shorter one supplies the theme
 * and brightness in force. Sizes flow from the base style: the strong style is a copy of it, and
 * the default headings are copies of the strong style, so one font size in the options moves them
 * together.
 */
#include "export/view/my_markdown_style.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_color_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/w_style_utils.h"

#include <algorithm>

MyMarkdownStyle resolveMyMarkdownStyle(const MyMarkdownOptions& options, const WColorTheme& theme, bool light)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    MyMarkdownStyle look;
    look.text = theme.text;
    look.paragraph = options.style;
    // A style without a size gives a base of 12 and a strong size of 15, both scaled; a style with
    // a size sets both.
    look.baseSize = options.style.fontSize.value_or(screen.sp(12));
    look.strong = options.style.copyWith({ .fontWeight = 600 });
    look.strongSize = look.strong.fontSize.value_or(screen.sp(15));

    const double S = look.strongSize;
    // Keeps the ratio 17 to 15: a strong size of 15 gives 17, with a letter spacing of -0.17.
    const double large = S * 17 / 15;
    const WTextStyle level2 = look.strong.copyWith(
        { .fontSize = large, .height = 1.5, .letterSpacing = -large / 100, .color = options.highlineColor });
    const WTextStyle level3 = look.strong.copyWith({ .fontSize = large, .height = 1.5, .letterSpacing = -large / 100 });
    const WTextStyle level4 = look.strong.copyWith({ .fontSize = S, .height = 1.5, .letterSpacing = -S / 100 });
    // Level 2 is settled before level 1, which falls back to it, so h2Style alone also restyles
    // level 1. Levels 5 and 6 follow level 4 in the same way.
    look.headings[1] = options.h2Style.value_or(level2);
    look.headings[0] = options.h1Style.value_or(look.headings[1]);
    look.headings[2] = options.h3Style.value_or(level3);
    look.headings[3] = options.h4Style.value_or(level4);
    look.headings[4] = options.h5Style.value_or(look.headings[3]);
    look.headings[5] = options.h6Style.value_or(look.headings[3]);

    look.codeSpan = options.style;
    look.codeSpanBackground = theme.primary.withOpacity(0.4);
    look.codeBlockBackground = theme.text.withOpacity(0.1);

    look.quoteBar = theme.text.withOpacity(light ? 0.1 : 0.2);
    look.quoteText = theme.text.withOpacity(0.6);

    look.listIndent = WStyleUtils::listTextInset(look.baseSize);
    look.link = options.linkColor.value_or(theme.blue);

    look.tableColumnWidth = std::max(screen.w(50), screen.sw(0.44));
    look.tableBorder = theme.divider;
    look.blockMargin = screen.sp(8);
    look.taskBoxExtent = screen.w(18);
    look.taskBoxGap = screen.w(8);
    look.ruleColor = theme.divider;
    return look;
}

MyMarkdownStyle resolveMyMarkdownStyle(const MyMarkdownOptions& options)
{
    return resolveMyMarkdownStyle(options, myColorTheme(), isLightMode());
}
