#include "ui_kit/widgets/w_default_text_style.h"

#include "ui_kit/widgets/w_paint_color.h"

#include <QObject>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {

// Carries the style as a child object, so it lives and dies with its view.
class StyleHolder : public QObject {
public:
    StyleHolder(const WTextStyle& style, QObject* parent)
        : QObject(parent)
        , style(style)
    { }
    WTextStyle style;
};

constexpr char kHolderProperty[] = "_w_default_text_style";

StyleHolder* holderOf(const QWidget* widget)
{
    return static_cast<StyleHolder*>(widget->property(kHolderProperty).value<QObject*>());
}

} // namespace

QWidget* WDefaultTextStyle::apply(QWidget* host, const WTextStyle& style)
{
    if (!host)
        return host;
    if (StyleHolder* holder = holderOf(host))
        holder->style = style;
    else
        host->setProperty(kHolderProperty, QVariant::fromValue<QObject*>(new StyleHolder(style, host)));
    host->setFont(style.toFont());
    if (style.color) {
        QPalette palette = host->palette();
        const QColor color = wPaintColor(*style.color);
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        host->setPalette(palette);
    }
    return host;
}

std::optional<WTextStyle> WDefaultTextStyle::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const StyleHolder* holder = holderOf(w))
            return holder->style;
    }
    return std::nullopt;
}
