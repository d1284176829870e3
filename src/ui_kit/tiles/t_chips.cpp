/*
 * Provides a painted divider and two chips assembled from a container inside a zero-margin layout.
 * Theme colours are resolved through static helpers while each widget is constructed, not while it
 * paints, so an existing widget keeps its colours until it is rebuilt. Both chips refuse to grow
 * beyond their size hint, which lets them sit side by side in a row.
 */
#include "ui_kit/tiles/t_chips.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_text.h"

#include <QPainter>
#include <QVBoxLayout>

TDivider::TDivider(std::optional<WColor> color, std::optional<double> height, QWidget* parent)
    : QWidget(parent)
    , m_color(resolveColor(color))
{
    // `height` is the space the divider occupies, not the thickness of its line.
    setFixedHeight(int(std::lround(height.value_or(16))));
}

WColor TDivider::resolveColor(std::optional<WColor> color)
{
    return color.value_or(myColorTheme().neutral1.withOpacity(0.1));
}

void TDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The line is 1 thick whatever the widget's height, and centred in it: at height 17 it starts
    // at 8.
    painter.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), (m_color).toQColor());
}

QString toString(THashtagSize size)
{
    switch (size) {
    case THashtagSize::small:
        return QStringLiteral("THashtagSize.small");
    case THashtagSize::medium:
        return QStringLiteral("THashtagSize.medium");
    case THashtagSize::large:
        return QStringLiteral("THashtagSize.large");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {};
}

WColor THashTag::textColor(bool selected)
{
    return selected ? myColorTheme().share0() : myColorTheme().neutral1.withOpacity(0.4);
}

THashTag::THashTag(Params params, QWidget* parent)
    : QWidget(parent)
{
    WTextStyle style = myTextTheme().semiBold.copyWith({ .fontSize = 12, .height = 1.3 });
    style.color = textColor(params.selected);
    auto* text = new WText(params.text, { .style = style, .textAlign = WTextAlign::center });
    auto* box = new WContainer({ .child = text,
        .radius = WScreenUtil::instance().r(4),
        .color = params.background,
        .padding = params.padding,
        .center = true });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    // `Maximum` makes the hinted width the upper limit, so a wide parent leaves the chip hugging
    // its text; the height cannot change at all.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

WColor Tag::resolveBackground(std::optional<WColor> background)
{
    // An explicit background wins in both modes; the theme is consulted only without one.
    if (background)
        return *background;
    return theming(myColorTheme().neutral6, myColorTheme().neutral1.withOpacity(0.1));
}

// Shared by the text and the icon, which keeps the two in the same tint.
WColor Tag::foreground() { return myColorTheme().neutral1.withOpacity(0.4); }

Tag::Tag(Params params, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    QList<QWidget*> parts;
    // An absent text adds no view, while a present but empty string still adds one and so still
    // counts as a part of the row. With neither text nor icon the row is empty, but the chip keeps
    // its fixed height.
    if (params.text) {
        WTextStyle style = myTextTheme().semiBold.copyWith({ .fontSize = 12 });
        style.color = foreground();
        parts.append(new WText(*params.text, { .style = style }));
    }
    if (params.icon)
        parts.append(new WIcon(*params.icon, screen.w(16), foreground()));
    auto* row = new WRow(parts, { .crossAxisAlignment = WCrossAxisAlignment::center,
                                    .mainAxisAlignment = WMainAxisAlignment::center,
                                    .mainAxisSize = WMainAxisSize::min,
                                    .gap = screen.w(2) });
    auto* box = new WContainer({ .child = row,
        .height = screen.h(32),
        .radius = 8,
        .color = resolveBackground(params.background),
        .boxShadow = myShadow().dropShadow2,
        .padding = QMarginsF(screen.w(10), 0, screen.w(10), 0),
        .center = true });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The detector wraps the finished box rather than the row, so the padding around the text
    // belongs to the tap area too.
    layout->addWidget(new WGestureDetector({ .child = box, .onTap = std::move(params.onTap),
        .behavior = WHitTestBehavior::translucent }));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}
