/*
 * Checks what a settings card row shows at its right end and how a section places its title over
 * its block. The card test runs a table of cases: each builds a row from a trailing value and an
 * arrow flag, shows the card and looks for the arrow, the text and the view. Sizes are read after
 * events have run, so that the layout is done.
 */
#include "account/settings/settings_section.h"
#include "account/settings/sp_card.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "support/theme_in_force.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>

#include <memory>

namespace {

struct TrailingCase {
    const char* name;
    enum class Trailing { none, text, emptyText, view } trailing;
    bool showArrow;
    // What the row's right end shows, left to right.
    bool text;
    bool arrow;
    bool view;
};

TEST(SpCardItemTrailing, ShowsTheArrowTheTextOrTheViewAsGiven)
{
    testsupport::ThemeInForce theme;
    using T = TrailingCase::Trailing;
    // Three rules: with no trailing value the arrow is shown whether asked for or not; a text gets
    // it only when asked; a view never gets it.
    const TrailingCase cases[] = {
        { "nothing: the arrow alone", T::none, false, false, true, false },
        { "nothing, arrow asked: still one arrow", T::none, true, false, true, false },
        { "a text with the arrow", T::text, true, true, true, false },
        { "a text alone", T::text, false, true, false, false },
        { "an empty text is a value too", T::emptyText, true, true, true, false },
        { "a view as it is", T::view, false, false, false, true },
        { "a view takes no arrow", T::view, true, false, false, true },
    };
    const WColor trailingColor = myColorTheme().text.withOpacity(0.4);
    const double unit = WScreenUtil::instance().w(1);
    for (const TrailingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpCardItem item { .title = QStringLiteral("Auto-tagging"), .showArrow = c.showArrow };
        WIcon* icon = nullptr;
        QWidget* view = nullptr;
        switch (c.trailing) {
        case T::none:
            break;
        case T::text:
            item.trailing = SpCardContent(QStringLiteral("On"));
            break;
        case T::emptyText:
            // A null string is still wrapped as a value, which differs from leaving trailing
            // unset: the row gets an empty text widget.
            item.trailing = SpCardContent(QString());
            break;
        case T::view:
            // The layout is initialised in the last case, which is allowed because no later label
            // jumps past it; a case added below would need braces here.
            view = new QWidget;
            auto* layout = new QHBoxLayout(view);
            layout->setContentsMargins(0, 0, 0, 0);
            icon = new WIcon(QStringLiteral("ellipsis.circle"));
            layout->addWidget(icon);
            item.trailing = SpCardContent(view);
            break;
        }
        auto card = std::make_unique<SpCard>(QList<SpCardItem> { item });
        card->resize(360, 60);
        card->show();
        QApplication::processEvents();
        QWidget* row = card->rows().at(0);
        const QList<QWidget*> arrows = row->findChildren<QWidget*>(QStringLiteral("SpCardArrow"));
        auto* text = row->findChild<WText*>(QStringLiteral("SpCardItemTrailing"));
        EXPECT_EQ(arrows.size(), c.arrow ? 1 : 0);
        EXPECT_EQ(text != nullptr, c.text);
        EXPECT_EQ(view != nullptr && row->isAncestorOf(view), c.view);
        if (c.arrow) {
            // A 16 glyph in a box 20 high, 16 in from the row's right end.
            EXPECT_EQ(arrows[0]->size(), QSize(16, 20));
            // right() is the last pixel inside, one less than left plus width: in a row 360 wide
            // it is 360 - 1 - 16 = 343.
            EXPECT_EQ(arrows[0]->geometry().right(), row->width() - 1 - 16);
        }
        if (text) {
            EXPECT_EQ(text->text(), c.trailing == T::text ? QStringLiteral("On") : QString());
            EXPECT_EQ(text->effectiveColor(), trailingColor.toQColor());
        }
        if (text && c.arrow) {
            // The arrow 4 units after the text.
            const QRect textRect(text->mapTo(row, QPoint()), text->size());
            // The gap leaves out both edge pixels: a text ending at 299 and an arrow starting at
            // 304 have 4 pixels between them.
            EXPECT_EQ(arrows[0]->geometry().left() - textRect.right() - 1, std::lround(4 * unit));
        }
        if (icon) {
            // The icon was built with a name only, so its size and colour must come from the row.
            EXPECT_EQ(icon->effectiveSize(), 16);
            EXPECT_EQ(icon->effectiveColor(), trailingColor);
        }
    }
}

TEST(SettingsSection, TitleInUpperCaseOverItsBlock)
{
    testsupport::ThemeInForce theme;
    auto* block = new QWidget;
    block->setFixedHeight(40);
    SettingsSection section(QStringLiteral("Support"), block);
    section.resize(300, 100);
    section.show();
    QApplication::processEvents();
    EXPECT_EQ(section.titleText()->text(), QStringLiteral("SUPPORT"));
    EXPECT_EQ(section.titleText()->effectiveStyle().fontSize, myTextTheme().settingsSectionTitle().fontSize);
    const WScreenUtil& screen = WScreenUtil::instance();
    EXPECT_EQ(section.titleText()->x(), std::lround(screen.w(SettingsSection::kTitleInset)));
    // As with the arrow, less 1 because bottom() is the last pixel of the title.
    EXPECT_EQ(block->y() - section.titleText()->geometry().bottom() - 1, std::lround(screen.h(SettingsSection::kGap)));
    EXPECT_EQ(block->x(), 0);
}

} // namespace
