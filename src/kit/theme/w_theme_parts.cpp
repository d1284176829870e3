/*
 * Places theme gradients in a concrete rectangle and looks up the card shadow in a theme's
 * extension map.
 */
#include "kit/theme/w_theme_parts.h"

#include "kit/w_exception.h"

QLinearGradient WLinearGradient::toQGradient(const QRectF& rect) const
{
    // For a rectangle 200 wide centred on x = 100, alignment -1 gives 0, 0 gives 100 and 1 gives
    // 200.
    auto toPoint = [&rect](const QPointF& alignment) {
        return QPointF(rect.center().x() + alignment.x() * rect.width() / 2.0,
            rect.center().y() + alignment.y() * rect.height() / 2.0);
    };
    QLinearGradient gradient(toPoint(begin), toPoint(end));
    gradient.setSpread(QGradient::PadSpread);
    const qsizetype count = qsizetype(colors.size());
    // Colours are spread evenly: three sit at 0, 0.5 and 1. A single colour goes to 0, which
    // avoids dividing by zero.
    for (qsizetype i = 0; i < count; ++i)
        gradient.setColorAt(count == 1 ? 0.0 : double(i) / double(count - 1), colors[size_t(i)].toQColor());
    return gradient;
}

const WShadowList& WShadow::card() const
{
    const auto it = extension->constFind(QStringLiteral("card"));
    if (it == extension->constEnd())
        throw WException(QStringLiteral("null_value"), QStringLiteral("missing shadow: card"));
    return *it;
}
