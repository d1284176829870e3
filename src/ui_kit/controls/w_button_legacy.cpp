/*
 * Draws a filled button whose look is worked out first and then applied, plus a logo built from
 * curves. The button resolves its parameters against the theme into one plain value, then builds a
 * container from that value around either the caller's view or a text it makes itself. The logo's
 * outline is defined in fractions of its area, so the same path serves any size; the widget merely
 * picks a size and passes its rectangle to the painter class.
 */
#include "ui_kit/controls/w_button_legacy.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_text.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

QMarginsF WButtonLegacy::kPadding()
{
    return QMarginsF(16_w, 8_h, 16_w, 8_h);
}

WColor WButtonLegacy::disabledFill()
{
    return theming<WColor>(0x14747480, 0x2E767680);
}

WButtonLegacyLook WButtonLegacy::resolveLook(const Params& p)
{
    const WThemeData& data = myTheme().themeData();
    // A missing tap handler wins over an explicit colour: the caller's colour is used only when
    // the button can be tapped.
    WButtonLegacyLook look;
    // Without a tap handler the button is disabled and shows the system's faintest fill.
    look.color = p.onTap ? p.color.value_or(data.colorScheme.primary) : disabledFill();
    look.radius = p.radius.value_or(3_r);
    look.padding = p.padding.value_or(kPadding());
    // The caller's style comes first, then the theme's label style if a theme switcher is found;
    // otherwise the style stays unset and the text gets none from here.
    if (p.textStyle)
        look.textStyle = p.textStyle;
    else if (WThemeModeSwitcher::find()) // below the navigator
        look.textStyle = data.textTheme.labelLarge;
    look.width = p.width;
    look.height = p.height;
    return look;
}

// The look has to be resolved in the initialiser list, before onTap is moved out in the body.
// Resolved afterwards, an enabled button could be taken for a disabled one.
WButtonLegacy::WButtonLegacy(Params params, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(params))
{
    QWidget* content = nullptr;
    if (auto* view = std::get_if<QWidget*>(&params.data))
        content = *view;
    else
        content = new WText(std::get<QString>(params.data), { .style = m_look.textStyle });
    // This uses the caller's style, not the resolved one, so the theme's fallback style reaches a
    // text made here but is not forced on a supplied view. A null view is skipped.
    if (content && params.textStyle)
        WDefaultTextStyle::apply(content, *params.textStyle);
    m_button = new WContainer({ .child = content,
        .onTap = std::move(params.onTap),
        .radius = m_look.radius,
        .color = m_look.color,
        .padding = m_look.padding,
        .center = true,
        .pressedOpacity = 1 });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    // Sizes are rounded to whole pixels and kept from going negative: 120.6 becomes 121 and -3
    // becomes 0.
    if (m_look.width)
        setFixedWidth(std::max(0, int(std::lround(*m_look.width))));
    if (m_look.height)
        setFixedHeight(std::max(0, int(std::lround(*m_look.height))));
    // Without a box it is as big as its content.
    setSizePolicy(m_look.width ? QSizePolicy::Fixed : QSizePolicy::Maximum,
        m_look.height ? QSizePolicy::Fixed : QSizePolicy::Maximum);
}

QPainterPath AppleLogoPainter::path(const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    // Turns fractions into coordinates: for a 25 by 31 area, (0.50, 0.29) becomes (12.5, 8.99).
    auto p = [w, h](double x, double y) { return QPointF(x * w, y * h); };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The body, clockwise from the dip under the stalk; the bite is on the right.
    path.moveTo(p(0.50, 0.29));
    // The third point of each curve is where the next one starts, so moving a joint means
    // adjusting the curves on both sides of it.
    path.cubicTo(p(0.56, 0.29), p(0.66, 0.235), p(0.78, 0.25));
    path.cubicTo(p(0.86, 0.255), p(0.92, 0.29), p(0.96, 0.35));
    // The bite: the edge runs in from x 0.96 to 0.84 here, and the next curve brings it back out
    // to 1.00.
    path.cubicTo(p(0.86, 0.41), p(0.83, 0.49), p(0.84, 0.56));
    path.cubicTo(p(0.85, 0.64), p(0.91, 0.69), p(1.00, 0.72));
    path.cubicTo(p(0.97, 0.82), p(0.89, 0.95), p(0.79, 0.975));
    path.cubicTo(p(0.69, 1.00), p(0.61, 0.945), p(0.50, 0.945));
    path.cubicTo(p(0.39, 0.945), p(0.31, 1.00), p(0.21, 0.975));
    path.cubicTo(p(0.10, 0.94), p(0.00, 0.77), p(0.00, 0.60));
    path.cubicTo(p(0.00, 0.49), p(0.02, 0.41), p(0.07, 0.34));
    path.cubicTo(p(0.12, 0.28), p(0.19, 0.245), p(0.26, 0.245));
    path.cubicTo(p(0.32, 0.245), p(0.37, 0.265), p(0.41, 0.275));
    path.cubicTo(p(0.45, 0.285), p(0.47, 0.29), p(0.50, 0.29));
    // The last curve already ends on the starting point, so closing adds no visible edge.
    path.closeSubpath();
    // The leaf, from its stem up to the tip and back.
    path.moveTo(p(0.51, 0.235));
    path.cubicTo(p(0.50, 0.16), p(0.57, 0.05), p(0.71, 0.00));
    path.cubicTo(p(0.72, 0.06), p(0.70, 0.12), p(0.655, 0.165));
    path.cubicTo(p(0.63, 0.19), p(0.605, 0.21), p(0.575, 0.222));
    path.cubicTo(p(0.555, 0.23), p(0.53, 0.235), p(0.51, 0.235));
    path.closeSubpath();
    return path;
}

void AppleLogoPainter::paint(QPainter& painter, const QRectF& area) const
{
    // The painter belongs to the caller, so its pen, brush, hints and origin are put back at the
    // end. The shift is needed because the path starts at the origin, not at the area's corner.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(wPaintColor(m_color));
    painter.drawPath(path(area.size()));
    painter.restore();
}

WAppleLogo::WAppleLogo(double height, WColor color, QWidget* parent)
    : QWidget(parent)
    , m_painter(color)
{
    // Width and height are rounded separately: a height of 20 gives 16.13, so 16 wide. The logo is
    // stretched to this rounded box.
    setFixedSize(int(std::lround(height * 25.0 / 31.0)), int(std::lround(height)));
}

void WAppleLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_painter.paint(painter, rect());
}
