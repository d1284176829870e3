// The resolved look of the Markdown view, without pixels.
#include "export_fixture.h"

#include "kit/theme/w_color_theme.h"
#include "kit/theme/w_theme_context.h"

using namespace exporttest;

namespace {

// The tests resolve a set of options against a colour theme into a plain style value and compare
// its fields, so no view is built. The fixture adds nothing of its own to ViewTest. One test
// follows the sizes derived from the base size and the heading styles that replace them; the other
// compares the colours of both themes, then lets the resolver pick the theme itself.
class MdViewStyle : public ViewTest { };

} // namespace

TEST_F(MdViewStyle, DerivedSizesFollowTheBaseSize)
{
    MyMarkdownOptions o = options(18);
    const MyMarkdownStyle look = resolveMyMarkdownStyle(o, AppTheme::instance().lightTheme()->colorTheme(), true);
    EXPECT_EQ(look.baseSize, 18);
    EXPECT_EQ(look.strongSize, 18);
    EXPECT_EQ(look.strong.fontWeight, 600);
    // Index 1 is heading level 2. At base size 18 it is 18 * 17 / 15 = 20.4, and the letter
    // spacing is minus a hundredth of that, -0.204.
    EXPECT_DOUBLE_EQ(*look.headings[1].fontSize, 18 * 17.0 / 15);
    EXPECT_DOUBLE_EQ(*look.headings[1].letterSpacing, -(18 * 17.0 / 15) / 100);
    EXPECT_EQ(look.headings[1].height, 1.5);
    EXPECT_EQ(look.headings[1].color, WColor(0xFFEBA907));
    EXPECT_EQ(look.headings[0], look.headings[1]);
    EXPECT_EQ(look.headings[2].color, o.style.color);
    EXPECT_DOUBLE_EQ(*look.headings[3].fontSize, 18);
    EXPECT_EQ(look.headings[4], look.headings[3]);
    EXPECT_EQ(look.headings[5], look.headings[3]);
    // The indent grows with the base size plus a fixed part: 18 * 1.3 + 8 = 31.4.
    EXPECT_DOUBLE_EQ(look.listIndent, 18 * 1.3 + 8);
    EXPECT_EQ(look.listBottomMargin, 0);
    EXPECT_DOUBLE_EQ(look.tableColumnWidth, 0.44 * 1280);
    EXPECT_EQ(look.fixedTableColumns, 4);
    EXPECT_EQ(look.cellPaddingHorizontal, 8);
    EXPECT_EQ(look.cellPaddingVertical, 4);
    EXPECT_EQ(look.codeBlockTextSize, 16);
    EXPECT_EQ(look.codeBlockPadding, 16);
    EXPECT_EQ(look.codeBlockRadius, 8);
    EXPECT_EQ(look.quotePadding, QMarginsF(16, 2, 0, 2));
    EXPECT_EQ(look.blockMargin, 8);

    // Given heading styles replace the derived ones; level 1 falls back to level 2's.
    WTextStyle two;
    two.fontSize = 30;
    WTextStyle four;
    four.fontSize = 11;
    o.h2Style = two;
    o.h4Style = four;
    const MyMarkdownStyle given = resolveMyMarkdownStyle(o, AppTheme::instance().lightTheme()->colorTheme(), true);
    EXPECT_EQ(given.headings[0], two);
    // Index 5 is level 6: without a style of its own it takes the one given for level 4.
    EXPECT_EQ(given.headings[5], four);
}

TEST_F(MdViewStyle, ColoursByTheme)
{
    const MyMarkdownOptions o = options();
    const WColorTheme& lightColors = AppTheme::instance().lightTheme()->colorTheme();
    const WColorTheme& darkColors = AppTheme::instance().darkTheme()->colorTheme();
    const MyMarkdownStyle light = resolveMyMarkdownStyle(o, lightColors, true);
    const MyMarkdownStyle dark = resolveMyMarkdownStyle(o, darkColors, false);
    EXPECT_EQ(light.link, WColor(0xFF588BFB));
    EXPECT_EQ(dark.link, WColor(0xFF007AFF));
    EXPECT_EQ(light.codeSpanBackground, WColor(0xFFEBA907).withOpacity(0.4));
    EXPECT_EQ(dark.codeSpanBackground, WColor(0xFFE4AF0A).withOpacity(0.4));
    EXPECT_EQ(light.quoteBar, WColors::black.withOpacity(0.1));
    EXPECT_EQ(dark.quoteBar, WColors::white.withOpacity(0.2));
    EXPECT_EQ(dark.quoteText, WColors::white.withOpacity(0.6));
    EXPECT_EQ(light.codeBlockBackground, WColors::black.withOpacity(0.1));
    EXPECT_EQ(light.code.comment, WColor(0xFF696969));
    EXPECT_EQ(light.code.keyword, WColor(0xFF7928A1));
    MyMarkdownOptions linked = o;
    linked.linkColor = WColor(0xFF123456);
    // A link colour in the options wins over the theme's, which would give 0xFF007AFF here.
    EXPECT_EQ(resolveMyMarkdownStyle(linked, darkColors, false).link, WColor(0xFF123456));
    // The view follows the app-wide light-mode test.
    useDark();
    // This overload gets no colour theme, so useDark() has to come first; the calls above name
    // their theme and don't depend on it.
    EXPECT_EQ(resolveMyMarkdownStyle(o).link, WColor(0xFF007AFF));
}
