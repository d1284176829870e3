/*
 * Builds a share row in two steps: resolveLook turns the item, the parameters and the current
 * theme into plain values, then the constructor makes the widgets from them and hands them to one
 * WListTile. OptionsSection stacks finished rows and paints a single rounded fill behind them. A
 * row with radius 0 has a transparent fill, so the section's colour shows through it.
 */
#include "ui_kit/sheets/t_share_tile.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/tiles/w_list_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Tells a path from an emoji by the slash alone, so a bare file name such as "star.svg" counts as
// text.
bool TShareTile::isAsset(const QString& icon)
{
    return icon.contains(QLatin1Char('/'));
}

bool TShareTile::isSvg(const QString& icon)
{
    return icon.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

// Needs no widget, only the parameters and the theme. The constructor calls it in its initializer
// list, so the look is ready before any child is built.
TShareTileLook TShareTile::resolveLook(const Params& params)
{
    const CommonShareItem& item = params.item;
    TShareTileLook look;
    look.hasIcon = !item.icon.isEmpty();
    look.iconIsAsset = look.hasIcon && isAsset(item.icon);
    if (look.hasIcon)
        look.iconGlyph = item.icon;
    // The caller's size wins over the item's own, and 24_w applies when neither is set.
    look.iconSize = params.iconSize.value_or(item.iconSize.value_or(24_w));
    // An emoji keeps its background even when iconBoxSize is set; only a picture loses it.
    if (look.iconIsAsset && params.iconBoxSize)
        look.iconFill = WColors::transparent;
    else
        look.iconFill
            = item.iconBackgroundColor.value_or(theming(myColorTheme().neutral9, myColorTheme().text.withOpacity(0.1)));
    // An explicit borderRadius of 0 still wins over radius, which is how a row becomes square
    // despite the default of 16.
    look.radius = params.borderRadius.value_or(params.radius);
    look.trailing = item.trailing ? QStringLiteral("trailing") : item.showMore ? QStringLiteral("more") : QString();
    // A square row lies on the group's fill.
    look.fill = look.radius > 0 ? myColorTheme().neutral9 : WColors::transparent;
    return look;
}

TShareTile::TShareTile(Params params, QWidget* parent)
    : QWidget(parent)
    , m_item(params.item)
    , m_look(resolveLook(params))
{
    QWidget* leading = nullptr;
    if (m_look.hasIcon) {
        QWidget* glyph = nullptr;
        if (m_look.iconIsAsset) {
            // A raster picture (.webp, .png) needs the image view: the SVG renderer draws nothing of it.
            if (isSvg(m_item.icon))
                glyph = new WSvgPicture(
                    { .path = wAssetPath(m_item.icon), .width = m_look.iconSize, .height = m_look.iconSize });
            else
                glyph = new WImage(
                    { .source = wAssetPath(m_item.icon), .size = m_look.iconSize, .fit = WBoxFit::contain });
        } else {
            WTextStyle style = myTextTheme().titleLarge;
            // The font is smaller than the icon size: a size of 24 gives a 19.2 font.
            style.fontSize = m_look.iconSize * 0.8;
            glyph = new WText(m_look.iconGlyph, { .style = style, .textAlign = WTextAlign::center });
        }
        // Without a given box size, the centred glyph has 8_w of space on each side.
        const double box = params.iconBoxSize.value_or(m_look.iconSize + 16_w);
        leading
            = new WContainer({ .child = glyph, .size = box, .radius = 8_r, .color = m_look.iconFill, .center = true });
        m_iconBox = leading;
    }
    // The item's own view takes precedence, so with both it and showMore set no ellipsis is built
    // and m_more stays null.
    QWidget* trailing = m_item.trailing;
    if (!trailing && m_item.showMore) {
        auto* dots = new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/ellipsis_vertical.svg")),
            .width = 20_w,
            .height = 20_w,
            .color = myColorTheme().icon.withOpacity(0.4) });
        // The callback is copied because params is gone once the constructor returns, while taps
        // come later. It may be empty, and calling an empty std::function throws, hence the check
        // inside the lambda.
        auto onMore = params.onMore;
        m_more = new WContainer({ .child = dots,
            .onTap =
                [onMore] {
                    if (onMore)
                        onMore();
                },
            .size = 32_w,
            .center = true });
        trailing = m_more;
    }
    WTextStyle description = myTextTheme().mainbodySmall;
    description.color = myColorTheme().text.withOpacity(0.4);
    WTextStyle title = m_item.titleStyle.value_or(myTextTheme().titleMedium);
    // Fills in the theme colour only when the item's title style brings none.
    if (!title.color)
        title.color = myColorTheme().text;
    m_body = new WListTile({
        .leading = leading,
        .trailing = trailing,
        .title = params.titleView ? std::nullopt : std::optional<QString>(m_item.title),
        .description = m_item.extra ? std::nullopt : m_item.description,
        .titleView = params.titleView,
        .descriptionView = m_item.extra,
        .titleStyle = title,
        .descriptionStyle = description,
        .contentPadding = params.padding.value_or(QMarginsF(10_w, 10_h, 10_w, 10_h)),
        .horizontalGap = 12_w,
        .verticalGap = 2_h,
        .backgroundColor = m_look.fill,
        .radius = m_look.radius,
        .onTap = params.onTap,
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
}

OptionsSection::OptionsSection(QList<QWidget*> rows, QWidget* parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // HexArgb keeps the alpha in the colour name; without it the faint divider would turn solid.
    // The string is built once, so existing dividers keep the colour they were created with.
    const QString line = QStringLiteral("background:%1;").arg(dividerColor().toQColor().name(QColor::HexArgb));
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // A divider goes before each row but the first, so three rows get two dividers and an
        // empty list gets none.
        if (i > 0) {
            auto* divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setStyleSheet(line);
            column->addWidget(divider);
            m_dividers.append(divider);
        }
        column->addWidget(m_rows.at(i));
    }
}

// In dark mode the card colour is the sheet's own: a light veil sets the group apart.
WColor OptionsSection::fillColor()
{
    return theming(myColorTheme().neutral9, myColorTheme().text.withOpacity(0.06));
}

WColor OptionsSection::dividerColor()
{
    return theming(myColorTheme().text.withOpacity(0.1), myColorTheme().text.withOpacity(0.2));
}

// Reads the fill colour on each paint, and uses the same 16_r corners as the mask in resizeEvent;
// change both together.
void OptionsSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16_r, 16_r);
    painter.fillPath(path, fillColor().toQColor());
}

// The rows are clipped to the group's corners.
void OptionsSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16_r, 16_r);
    // The mask also cuts child widgets, which painting a rounded background alone would not do. It
    // is fixed in widget coordinates, so it must be rebuilt for each new size.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
