/*
 * Paints one page per theme with a chip for every listed colour and a sample line for every named
 * text style, writes it as a picture and checks a few of its pixels. The order of colors() fixes
 * the index of each chip, and chipRect() turns that index into a place. Both the painting and the
 * test go through these two, so they agree on where a colour is found.
 */
#include "theme_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "support/snapshot.h"

#include <QPainter>
#include <QWidget>

namespace {

// A page of every named colour and every named text style of one theme.
class ThemeSwatchPage : public QWidget {
public:
    // Four cells of 220 plus the left margin of 16 end at 896, which leaves the same margin on the
    // right of the 912 wide snapshot.
    static constexpr int kChip = 40;
    static constexpr int kColumns = 4;
    static constexpr int kCellWidth = 220;
    static constexpr int kCellHeight = 48;
    static constexpr int kMargin = 16;

    // The page shares ownership, so the theme lives as long as the widget. It must not be null, as
    // it is used without a check.
    explicit ThemeSwatchPage(std::shared_ptr<const WTheme> theme)
        : m_theme(std::move(theme))
    { }

    QList<std::pair<QString, WColor>> colors() const
    {
        const WColorTheme& c = m_theme->colorTheme();
        // The test addresses chips by number, 8 for text and 30 for neutral5, so an entry inserted
        // before those shifts them.
        QList<std::pair<QString, WColor>> list = {
            { "background", c.background },
            { "popupBackground", c.popupBackground },
            { "popupDivider", c.popupDivider },
            { "hintText", c.hintText },
            { "emptyDescription", c.emptyDescription },
            { "divider", c.divider },
            { "dialog", c.dialog },
            { "sheet", c.sheet },
            { "text", c.text },
            { "icon", c.icon },
            { "primary", c.primary },
            { "success", c.success },
            { "warning", c.warning },
            { "info", c.info },
            { "error", c.error },
            { "brandDark", c.brandDark },
            { "gold", c.gold },
            { "brand", c.brand },
            { "brown", c.brown },
            { "blue", c.blue },
            { "orange", c.orange },
            { "green", c.green },
            { "purple", c.purple },
            { "red", c.red },
            { "mask", c.mask },
            { "pageBackground", c.pageBackground },
            { "neutral1", c.neutral1 },
            { "neutral2", c.neutral2 },
            { "neutral3", c.neutral3 },
            { "neutral4", c.neutral4 },
            { "neutral5", c.neutral5 },
            { "neutral6", c.neutral6 },
            { "neutral7", c.neutral7 },
            { "neutral8", c.neutral8 },
            { "neutral9", c.neutral9 },
            { "shareSheetBarrier", c.shareSheetBarrierColor() },
        };
        // The named extras go last, so however many a theme has, the indexes of the fixed entries
        // stay the same.
        for (auto it = c.extension->cbegin(); it != c.extension->cend(); ++it)
            list.append({ it.key(), it.value() });
        return list;
    }

    QRect chipRect(int index) const
    {
        // Index 30 is column 2 of row 7, so its chip starts at x = 16 + 2 * 220 = 456 and y = 16 +
        // 7 * 48 = 352.
        const int x = kMargin + (index % kColumns) * kCellWidth;
        const int y = kMargin + (index / kColumns) * kCellHeight;
        return QRect(x, y, kChip, kChip);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const WColorTheme& c = m_theme->colorTheme();
        const WTextTheme& t = m_theme->textTheme();
        // A background of opaque black marks the dark theme; anything else counts as light. The
        // flag then picks the variant of the dynamic colours below.
        const bool light = c.background.value() != 0xFF000000;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), c.background.toQColor());

        const auto list = colors();
        const QFont labelFont = t.textMedium.toFont();
        for (int i = 0; i < list.size(); ++i) {
            const QRect chip = chipRect(i);
            // A checkerboard under the chip shows translucency.
            for (int cy = 0; cy < 2; ++cy)
                for (int cx = 0; cx < 2; ++cx)
                    p.fillRect(chip.x() + cx * kChip / 2, chip.y() + cy * kChip / 2, kChip / 2, kChip / 2,
                        (cx + cy) % 2 ? QColor(0xC0C0C0) : QColor(0x808080));
            // Painted over the checkerboard, so an opaque colour hides it and a translucent one
            // lets it through.
            p.fillRect(chip, list[i].second.resolve(light).toQColor());
            p.setPen(c.divider.toQColor());
            // An outline drawn with a pen reaches one pixel past the rectangle on the right and at
            // the bottom, so it is shrunk by one to stay within the chip.
            p.drawRect(chip.adjusted(0, 0, -1, -1));
            p.setPen(c.text.toQColor());
            p.setFont(labelFont);
            // The label starts 47 pixels from the chip's left edge and is 168 wide, so it ends
            // before the next cell at 220.
            const QRect label(chip.right() + 8, chip.y(), kCellWidth - kChip - 12, kChip);
            const QString hex = QString::number(list[i].second.resolve(light).value(), 16).toUpper();
            p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, list[i].first + QLatin1Char('\n') + hex);
        }

        // Rounds up to whole rows: 36 colours need 9 rows, 37 need 10. The text samples start
        // below the last one.
        int y = kMargin + ((int(list.size()) + kColumns - 1) / kColumns) * kCellHeight + 12;
        for (auto it = t.extension->cbegin(); it != t.extension->cend(); ++it) {
            const WTextStyle& style = it.value();
            p.setFont(style.toFont());
            p.setPen(style.color.value_or(c.text).toQColor());
            // Fractions go up to a whole pixel so the line is not cut short; a style without a
            // line height gets 20.
            const int lineHeight = int(std::ceil(style.lineHeightPixels().value_or(20)));
            p.drawText(QRect(kMargin, y, width() - 2 * kMargin, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                it.key() + QStringLiteral(" · The quick brown fox 你好 日本語"));
            y += lineHeight + 4;
        }
        // The gradient and the card shadow colour at the bottom.
        const QRect band(kMargin, y + 8, width() - 2 * kMargin, 24);
        p.fillRect(band, m_theme->gradient().primary.toQGradient(band));
    }

private:
    std::shared_ptr<const WTheme> m_theme;
};

} // namespace

TEST_F(ThemeTest, SwatchPagesInLightAndDark)
{
    // The themes fetched below come from this instance, so it is initialised first.
    AppTheme::instance().init(true);
    const struct {
        const char* name;
        std::shared_ptr<const WTheme> theme;
    } pages[] = {
        { "ui_kit_theme_swatches_light", AppTheme::instance().lightTheme() },
        { "ui_kit_theme_swatches_dark", AppTheme::instance().darkTheme() },
    };
    for (const auto& page : pages) {
        ThemeSwatchPage view(page.theme);
        const QImage image = testsupport::writeSnapshot(&view, QString::fromLatin1(page.name), QSize(912, 960));
        // Reading a pixel of a null image is invalid, so the test stops here if nothing was
        // painted.
        ASSERT_FALSE(image.isNull());
        const qreal dpr = image.devicePixelRatio();
        // Positions are in the widget's logical pixels while the image may have more; at a ratio
        // of 2 the point (4, 4) is read at (8, 8).
        auto pixel = [&](QPoint at) { return image.pixel(int(at.x() * dpr), int(at.y() * dpr)); };
        const WColorTheme& c = page.theme->colorTheme();
        // The point (4, 4) lies inside the 16 pixel margin, where nothing but the background is
        // painted.
        EXPECT_EQ(pixel({ 4, 4 }), c.background.value()) << page.name;
        // Chip 8 is `text`, chip 30 is `neutral5`: opaque, so painted as they are.
        EXPECT_EQ(pixel(view.chipRect(8).center()), c.text.value()) << page.name;
        EXPECT_EQ(pixel(view.chipRect(30).center()), c.neutral5.value()) << page.name;
    }
}
