#include "ui_kit/widgets/w_default_text_style.h"

#include "ui_kit/widgets/w_paint_color.h"

#include <QObject>
#include <QPalette>
#include <QSet>
#include <QVariant>
#include <QWidget>

namespace {

// The views that carry a style. Every text view asks each view above it: a set answers at once
// for the many that carry none, where a look-up of the property by name first searches every
// property the view's classes declare.
QSet<const QObject*>& styledHosts()
{
    // Lives as long as the process: a view that outlives the statics at exit still leaves it.
    static auto* hosts = new QSet<const QObject*>();
    return *hosts;
}

// Carries the style as a child object, so it lives and dies with its view.
class StyleHolder : public QObject {
public:
    StyleHolder(const WTextStyle& style, QObject* parent)
        : QObject(parent)
        , style(style)
        , m_host(parent)
    {
        styledHosts().insert(m_host);
    }
    ~StyleHolder() override { styledHosts().remove(m_host); }
    WTextStyle style;

private:
    const QObject* m_host;
};

constexpr char kHolderProperty[] = "_w_default_text_style";

StyleHolder* holderOf(const QWidget* widget)
{
    if (!styledHosts().contains(widget))
        return nullptr;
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
