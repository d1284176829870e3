// The share rows: what a row draws for its item, the group of rows, and the export targets.
#include "sheets_fixture.h"

#include "support/offscreen.h"
#include "support/pixels.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/t_share_tile.h"
#include "ui_kit/sheets/third_party_list.h"
#include "ui_kit/widgets/w_text.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>

namespace {

// Adds nothing to SheetsTest; a type of its own makes GoogleTest list these tests under their own
// suite name.
class ShareTilesTest : public SheetsTest { };

} // namespace

TEST_F(ShareTilesTest, RowLooksFollowTheirItem)
{
    struct Case {
        const char* name;
        CommonShareItem item;
        std::optional<double> box;
        bool asset;
        QString glyph;
        QString trailing;
        bool transparentIcon;
    };
    // Only looks are resolved here and no tile is built, so the test keeps the label and deletes
    // it at the end. The checks before that are EXPECTs, which let a failing test still reach the
    // delete.
    auto* view = new QLabel("view");
    // An icon path such as images/third_pdf.webp counts as an asset and an emoji does not. Only
    // the asset with a box of 40 loses its icon fill; the same picture without a box keeps one.
    // The last case sets both a trailing view and showMore, and the view is chosen.
    const QList<Case> cases {
        { "emoji with more", { .id = "a", .title = "A", .icon = "📤", .showMore = true }, std::nullopt, false, "📤",
            "more", false },
        { "picture in a box", { .id = "pdf", .title = "PDF", .icon = "images/third_pdf.webp", .showMore = true }, 40.0,
            true, "images/third_pdf.webp", "more", true },
        { "picture without box", { .id = "pdf", .title = "PDF", .icon = "images/third_pdf.webp" }, std::nullopt, true,
            "images/third_pdf.webp", "", false },
        { "trailing view wins", { .id = "t", .title = "T", .trailing = view, .showMore = true }, std::nullopt, false,
            "", "trailing", false },
    };
    for (const Case& c : cases) {
        TShareTile::Params params { .item = c.item, .iconBoxSize = c.box };
        const TShareTileLook look = TShareTile::resolveLook(params);
        EXPECT_EQ(look.iconIsAsset, c.asset) << c.name;
        EXPECT_EQ(look.iconGlyph, c.glyph) << c.name;
        EXPECT_EQ(look.trailing, c.trailing) << c.name;
        EXPECT_EQ(look.iconFill == WColors::transparent, c.transparentIcon) << c.name;
    }
    // The item's own icon colour wins; inside a group the row is square and lies on its fill.
    TShareTile::Params coloured { .item = { .id = "c", .title = "C", .icon = "🖨", .iconBackgroundColor = WColor(0xFF112233) },
        .radius = 0 };
    EXPECT_EQ(TShareTile::resolveLook(coloured).iconFill, WColor(0xFF112233));
    EXPECT_EQ(TShareTile::resolveLook(coloured).fill, WColors::transparent);
    EXPECT_EQ(TShareTile::resolveLook({ .item = { .id = "d" } }).fill, myColorTheme().neutral9);
    delete view;
}

TEST_F(ShareTilesTest, TapAndMoreRunTheirOwnActions)
{
    QStringList calls;
    auto* first = new TShareTile({ .item = { .id = "a", .title = "First", .icon = "📤", .description = "Below", .showMore = true },
        .onTap = [&] { calls << "tap a"; },
        .onMore = [&] { calls << "more a"; },
        .radius = 0 });
    auto* second = new TShareTile({ .item = { .id = "b", .title = "Second" }, .onTap = [&] { calls << "tap b"; }, .radius = 0 });
    OptionsSection section({ first, second });
    testsupport::showOffscreen(&section, QSize(360, 200));
    // Two rows give one divider, so none is added at the outer edges.
    ASSERT_EQ(section.dividers().size(), 1);
    EXPECT_EQ(second->moreControl(), nullptr);
    // This tap must not reach the row as well. If it did, calls would hold an extra "tap a" and
    // the exact comparison below would fail.
    tapInside(first->moreControl());
    tapInside(first);
    tapInside(second);
    EXPECT_EQ(calls, QStringList({ "more a", "tap a", "tap b" }));
    // The description shows under the title.
    QStringList texts;
    for (WText* text : first->findChildren<WText*>())
        texts << text->text();
    EXPECT_TRUE(texts.contains("Below"));
    EXPECT_EQ(section.rows(), (QList<QWidget*> { first, second }));
}

TEST_F(ShareTilesTest, TheCatalogueHoldsSixTargetsInOrder)
{
    QStringList ids;
    for (const WOptionItem& item : ThirdPartyList::instance().list()) {
        ids << item.id;
        // A target without an icon becomes an empty string here and fails the check, where reading
        // an empty optional would be an error.
        EXPECT_TRUE(item.icon.value_or("").startsWith("images/")) << item.id.toStdString();
        EXPECT_FALSE(item.isActive);
        EXPECT_FALSE(item.hasSubAction);
    }
    EXPECT_EQ(ids, QStringList({ "email", "reminders", "notes", "pdf", "audio", "video" }));
    // Callers filter, never reorder.
    QStringList picked;
    // The ids are asked for out of order and with an unknown one among them. The answer keeps the
    // catalogue's order and drops "other" without an error.
    for (const WOptionItem& item : ThirdPartyList::instance().pick({ "video", "email", "other" }))
        picked << item.id;
    EXPECT_EQ(picked, QStringList({ "email", "video" }));
}

// Every export target and the slide-deck tile ship their raster picture, drawn in the icon box
// with and without a box of their own: no emoji stands in and no box is left blank.
TEST_F(ShareTilesTest, AShippedRasterPictureIsDrawnNotLeftBlank)
{
    // A copy, so appending the slide-deck item leaves the shared catalogue as it is.
    QList<WOptionItem> targets = ThirdPartyList::instance().list();
    WOptionItem slide;
    slide.id = QStringLiteral("slide");
    slide.icon = QStringLiteral("images/slide.png");
    targets.append(slide);
    for (const WOptionItem& target : targets) {
        ASSERT_TRUE(QFile::exists(wAssetPath(target.icon.value_or("")))) << target.id.toStdString();
        for (const std::optional<double> box : { std::optional<double>(40.0), std::optional<double>() }) {
            const QString name = target.id + (box ? " in a box" : " on its fill");
            TShareTile tile({ .item = { .id = target.id, .title = target.name, .icon = target.icon.value_or("") },
                .iconBoxSize = box });
            auto* picture = tile.iconBox() ? tile.iconBox()->findChild<WImage*>() : nullptr;
            ASSERT_TRUE(picture) << name.toStdString();
            // Read before the tile is shown, so the picture has to be loaded by the time the
            // constructor returns.
            EXPECT_EQ(picture->state(), WImage::State::loaded) << name.toStdString();
            testsupport::showOffscreen(&tile, QSize(360, 80));
            ASSERT_NE(tile.iconBox(), nullptr);
            const QImage shot = tile.grab().toImage();
            const QRect area(tile.iconBox()->mapTo(&tile, QPoint(0, 0)), tile.iconBox()->size());
            // The box shows its fill where there is no picture: the row's, or its own.
            const QColor ground = tile.look().iconFill == WColors::transparent
                ? tile.look().fill.toQColor()
                : testsupport::blendOver(tile.look().iconFill.toQColor(), tile.look().fill.toQColor());
            // Leaving out 4 pixels at each side keeps the box's edges and corners from being
            // counted. A pixel counts as drawn once its distance from the ground passes 24, so
            // slight shading does not.
            int drawn = 0;
            for (int y = area.top() + 4; y < area.bottom() - 4; ++y)
                for (int x = area.left() + 4; x < area.right() - 4; ++x)
                    if (testsupport::channelDistance(
                            shot.pixelColor(x * shot.width() / tile.width(), y * shot.height() / tile.height()), ground)
                        > 24)
                        ++drawn;
            // A good part of the picture's square shows (the audio wave is partly clear), not a few
            // antialiased corner pixels.
            const double side = tile.look().iconSize;
            // With an icon size of 24, for example, more than 24 * 24 / 4 = 144 positions have to
            // differ from the ground.
            EXPECT_GT(drawn, side * side / 4) << name.toStdString();
        }
    }
}
