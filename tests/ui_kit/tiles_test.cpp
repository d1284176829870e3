/*
 * Builds the tiles, chips, divider, app list, player bar and empty state, and checks which parts
 * and defaults they settle on. The tests query the resolving functions and part accessors
 * directly, and the gallery puts everything on one page for a snapshot in each mode. Colours and
 * styles come from the current theme through myColorTheme() and myTextTheme(), so the dark mode
 * has to be switched on before a widget is built or an expected value is read.
 */
#include "controls_fixture.h"

#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "support/fake_audio_player.h"
#include "support/snapshot.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/t_blur_menu_container.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/tiles/t_expansion_tile.h"
#include "ui_kit/tiles/w_app_list.h"
#include "ui_kit/tiles/w_list_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

namespace {

using TilesTest = ControlsTest;

// Every tile, chip and the empty state on one page.
QWidget* tilesGallery()
{
    // The caller owns the page and must delete it; the layout makes the widgets added below its
    // children, so they go with it.
    auto* page = new QWidget;
    QPalette palette = page->palette();
    // The colour is taken once, while the page is built, so a page made in light mode would not
    // follow a later switch through this palette.
    palette.setColor(QPalette::Window, myColorTheme().pageBackground.toQColor());
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(new TListTile({ .leading = new WIcon(QStringLiteral("folder"), 24, myColorTheme().neutral1),
        .trailing = new WIcon(QStringLiteral("chevron.right"), 16, myColorTheme().neutral1),
        .title = QStringLiteral("Weekly planning"),
        .description = QStringLiteral("Three notebooks, updated today"),
        .contentPadding = QMarginsF(16, 12, 16, 12),
        .verticalGap = 4,
        .radius = 12,
        .onTap = [] {} }));
    layout->addWidget(new TExpansionTile({ .title = QStringLiteral("Key topics"),
        .child = new WText(QStringLiteral("Release plan, hiring, the design review."), { .style = myTextTheme().mainbodySmall }),
        .initiallyExpanded = true }));
    layout->addWidget(new TExpansionTile({ .title = QStringLiteral("Collapsed section"), .child = new WText(QStringLiteral("hidden")) }));
    // One chip per look: a plain hashtag, a selected one, a tag with text and icon, and a tag with
    // nothing set.
    auto* chips = new WRow({ new THashTag({ .text = QStringLiteral("#design"), .background = myColorTheme().neutral6,
                                 .padding = QMarginsF(8, 4, 8, 4) }),
                               new THashTag({ .text = QStringLiteral("#release"), .background = myColorTheme().neutral6,
                                   .padding = QMarginsF(8, 4, 8, 4), .selected = true }),
                               new Tag({ .text = QStringLiteral("Meeting"), .icon = QStringLiteral("xmark") }), new Tag({}) },
        { .mainAxisAlignment = WMainAxisAlignment::start, .gap = 12 });
    layout->addWidget(chips);
    layout->addWidget(new TDivider());
    // The second entry leaves its third field empty, so the page shows an app with that field and
    // one without.
    layout->addWidget(new WAppList({ WAppItemModel { QStringLiteral("Recorder"), QStringLiteral("Companion app"),
                                       QStringLiteral("https://example.com"), QStringLiteral("svgs/common/audio.svg") },
        WAppItemModel { QStringLiteral("Reader"), QStringLiteral("Read anywhere"), {}, QStringLiteral("svgs/common/gallery.svg") } },
        myTextTheme().titleLargeMedium().copyWith({ .color = myColorTheme().text }),
        myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().neutral2 })));
    layout->addWidget(new TPlayer(QStringLiteral("a.m4a")));
    auto* empty = new Empty(QStringLiteral("No notebooks found"));
    empty->setMinimumHeight(260);
    // The stretch of 1 hands this widget the height the others leave over; the minimum keeps it
    // from being squeezed below 260.
    layout->addWidget(empty, 1);
    return page;
}

} // namespace

TEST_F(TilesTest, ListTileShowsWhatItIsGiven)
{
    // Nothing set must give empty parts and no tapping, rather than placeholders.
    WListTile bare({});
    EXPECT_EQ(bare.titlePart(), QString());
    EXPECT_EQ(bare.descriptionPart(), QString());
    EXPECT_FALSE(bare.isTappable());

    // A title view takes the title's place and pushes the title text down into the description, so
    // the description "d" is not what is reported.
    WListTile both({ .title = QStringLiteral("text"), .description = QStringLiteral("d"), .titleView = new WText(QStringLiteral("view")) });
    EXPECT_EQ(both.titlePart(), QStringLiteral("view"));
    EXPECT_EQ(both.descriptionPart(), QStringLiteral("text"));
    EXPECT_EQ(WListTile::resolveRadius({ .radius = 6 }), 6);
    // Of the two radius settings borderRadius is the more specific and wins; radius applies when
    // it is unset.
    EXPECT_EQ(WListTile::resolveRadius({ .radius = 6, .borderRadius = 2 }), 2);

    // The themed tile differs from the plain one in the values filled in for unset parameters, so
    // an empty set shows them all.
    const WListTile::Params themed = TListTile::withDefaults({});
    EXPECT_EQ(themed.titleStyle, myTextTheme().titleLargeMedium());
    EXPECT_EQ(themed.descriptionStyle, myTextTheme().mainbodySmall);
    EXPECT_EQ(themed.backgroundColor, myColorTheme().neutral9);
    EXPECT_EQ(themed.boxShadow, myShadow().dropShadow2);
    // The gap is 12 passed through the screen scaling, so the expectation goes through it as well
    // instead of fixing a number.
    EXPECT_DOUBLE_EQ(themed.horizontalGap, WScreenUtil::instance().w(12));
}

TEST_F(TilesTest, ExpansionHeaderSpacingAndExpandable)
{
    // With a gap of 32 the padding is half of it, 16, at 0, and has gone by 0.5.
    EXPECT_DOUBLE_EQ(TExpansionTile::headerBottomPadding(32, 0), 16);
    EXPECT_DOUBLE_EQ(TExpansionTile::headerBottomPadding(32, 0.5), 0);

    // Not being expandable does not close the tile: it keeps the open state it was given. Without
    // a footer builder there is no footer, and the open header has no bottom padding.
    TExpansionTile fixed({ .title = QStringLiteral("t"), .child = new QWidget, .expandable = false, .initiallyExpanded = true });
    showOffscreen(&fixed);
    EXPECT_TRUE(fixed.tile()->isExpanded());
    EXPECT_EQ(fixed.footer(), nullptr);
    EXPECT_DOUBLE_EQ(fixed.currentHeaderPadding(), 0);

    TExpansionTile withFooter({ .title = QStringLiteral("t"), .child = new QWidget, .footerBuilder = [] { return new QWidget; } });
    EXPECT_NE(withFooter.footer(), nullptr);
    // This tile starts closed, so its padding is the half gap that headerBottomPadding() gives at
    // 0.
    EXPECT_DOUBLE_EQ(withFooter.currentHeaderPadding(), withFooter.headerGap() / 2);
}

TEST_F(TilesTest, ChipColoursInLightAndDark)
{
    EXPECT_EQ(toString(THashtagSize::medium), QStringLiteral("THashtagSize.medium"));
    EXPECT_EQ(THashTag::textColor(false), myColorTheme().neutral1.withOpacity(0.4));
    EXPECT_EQ(THashTag::textColor(true), myColorTheme().share0());
    EXPECT_EQ(Tag::resolveBackground(std::nullopt), myColorTheme().neutral6);
    // A colour passed in wins over the theme's default, which is used for nullopt.
    EXPECT_EQ(Tag::resolveBackground(WColors::black), WColors::black);
    EXPECT_EQ(TDivider::resolveColor(std::nullopt), myColorTheme().neutral1.withOpacity(0.1));
    // The returned object is kept in a variable until the test ends, since an unnamed one would be
    // destroyed at the end of this statement. The same defaults are then asked for again and give
    // the dark values.
    const auto dark = darkMode();
    EXPECT_EQ(Tag::resolveBackground(std::nullopt), myColorTheme().neutral1.withOpacity(0.1));
    EXPECT_EQ(TBlurMenuContainer::border(), WColor(0xFF1C1C1E));
}

TEST_F(TilesTest, EmptyWithAChildKeepsTheIllustration)
{
    Empty plain(QStringLiteral("Nothing here"));
    EXPECT_NE(plain.message(), nullptr);
    Empty custom(QStringLiteral("Nothing here"), new WText(QStringLiteral("custom")));
    // The child replaces the message, so no message widget exists, while the picture above it
    // stays.
    EXPECT_EQ(custom.message(), nullptr);
    EXPECT_NE(custom.illustration(), nullptr);
}

TEST_F(TilesTest, GallerySnapshotInLightAndDark)
{
    sourcestest::FakeAudioPlayers players; // the player bar plays nothing here
    for (const bool dark : { false, true }) {
        // Declared before the page, so the page is destroyed first and the mode is still held
        // while it goes. In light mode there is nothing to hold.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        std::unique_ptr<QWidget> page(tilesGallery());
        const QImage image = testsupport::writeSnapshot(
            page.get(), QStringLiteral("ui_kit_tiles_%1").arg(dark ? "dark" : "light"), QSize(720, 900));
        EXPECT_FALSE(image.isNull());
    }
}
