/*
 * Draws Qt's scroll bars as a bare rounded thumb and hands other controls to the base style it
 * wraps. scrollThumbSpan() turns a bar's range into pixels, subControlRect() builds the bar's
 * areas from it, and drawComplexControl() paints the slider area that subControlRect() returns, so
 * the thumb on screen matches the area that answers the mouse. install() and uninstall() are a
 * pair sharing the name of the style that was in force before. polish() makes see-through pop-ups
 * opaque when no compositor is active.
 */
#include "ui_kit/app/w_app_style.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "platform/w_platform_services.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

QString& styleBeforeInstall()
{
    static QString name;
    return name;
}

// The thumb's length and start along a bar of `length` pixels, as QScrollBar's own proportions.
std::pair<int, int> scrollThumbSpan(const QStyleOptionSlider& bar, int length)
{
    // Widened before subtracting: a range from a large negative minimum to a large maximum would
    // overflow int, as could the product below.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int thumb = length;
    if (range > 0) {
        // The visible page's share of the whole content. For a range of 0 to 900, a page of 100
        // and a bar of 200 pixels this is 100 * 200 / 1000 = 20, which the clamp lifts to 24. On a
        // bar shorter than 24 the lower limit becomes the bar's own length, because std::clamp
        // needs its low bound not above its high one.
        thumb = int(qint64(bar.pageStep) * length / (range + bar.pageStep));
        thumb = std::clamp(thumb, std::min(WAppStyle::kScrollBarMinLength, length), length);
    }
    // The thumb travels over the pixels it leaves free: 200 - 24 = 176 in that example, so
    // position 450 starts it at 88.
    const int start
        = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - thumb, bar.upsideDown);
    return { thumb, start };
}

} // namespace

WAppStyle::WAppStyle(const QString& baseName)
    : QProxyStyle(baseName.isEmpty() ? nullptr : QStyleFactory::create(baseName))
{ }

QColor WAppStyle::thumbColor()
{
    // Read at each paint rather than cached, so a change of theme shows at the bar's next repaint.
    const WColor base = AppTheme::instance().isInitialized() ? myColorTheme().neutral1 : WColors::black;
    return base.withOpacity(0.3).toQColor();
}

bool WAppStyle::install()
{
    QStyle* current = QApplication::style();
    if (qobject_cast<WAppStyle*>(current))
        return false;
    // The name is saved before the swap: QApplication::setStyle() deletes the style it replaces,
    // so `current` must not be used after that call.
    styleBeforeInstall() = current ? current->name() : QString();
    QApplication::setStyle(new WAppStyle(styleBeforeInstall()));
    return true;
}

void WAppStyle::uninstall()
{
    // A style that someone else has set since install() is left in force.
    if (!qobject_cast<WAppStyle*>(QApplication::style()))
        return;
    const QString name = styleBeforeInstall();
    // Fusion is built into Qt, so it stands in for a style the factory cannot make by name.
    const bool known = QStyleFactory::keys().contains(name, Qt::CaseInsensitive);
    QApplication::setStyle(QStyleFactory::create(known ? name : QStringLiteral("Fusion")));
}

bool WAppStyle::isPopupWindow(const QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Sheet:
    case Qt::Dialog:
    case Qt::Tool:
    case Qt::SplashScreen:
        return true;
    default:
        return false;
    }
}

void WAppStyle::makeOpaque(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TranslucentBackground, false);
    widget->setAttribute(Qt::WA_NoSystemBackground, false);
    widget->setWindowOpacity(1.0);
    QPalette palette = widget->palette();
    QColor window = palette.color(QPalette::Window);
    window.setAlpha(255);
    palette.setColor(QPalette::Window, window);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void WAppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Polished once, just before the pop-up first shows, so the window is made opaque before it
    // takes a translucent surface.
    if (!isPopupWindow(widget))
        return;
    const bool seeThrough = widget->testAttribute(Qt::WA_TranslucentBackground) || widget->windowOpacity() < 1.0
        || widget->palette().color(QPalette::Window).alpha() < 255;
    if (seeThrough && !WPlatformServices::compositor()->isActive())
        makeOpaque(widget);
}

int WAppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarWidth;
    case PM_ScrollBarSliderMin:
        return kScrollBarMinLength;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect WAppStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    const auto [thumb, start] = scrollThumbSpan(*bar, length);
    // Spans along the bar: [from, to).
    auto span = [&](int from, int to) {
        if (to <= from)
            return QRect();
        const QRect r = horizontal ? QRect(whole.x() + from, whole.y(), to - from, whole.height())
                                   : QRect(whole.x(), whole.y() + from, whole.width(), to - from);
        // Mirrors the span on a right-to-left horizontal bar. A vertical bar's span fills the
        // width, so it comes back unchanged.
        return visualRect(bar->direction, whole, r);
    };
    // The three areas meet without gaps. A 24 pixel thumb at 88 on a 200 pixel bar gives [0, 88),
    // [88, 112) and [112, 200).
    switch (sub) {
    case SC_ScrollBarGroove:
        return whole;
    case SC_ScrollBarSlider:
        return span(start, start + thumb);
    case SC_ScrollBarSubPage:
        return span(0, start);
    case SC_ScrollBarAddPage:
        return span(start + thumb, length);
    default:
        // No arrow buttons and no first/last buttons.
        return QRect();
    }
}

void WAppStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The track stays transparent; a bar with nothing to scroll draws nothing.
    if (bar->maximum <= bar->minimum)
        return;
    const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (thumb.isEmpty())
        return;
    const double radius = std::min(thumb.width(), thumb.height()) / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(thumbColor());
    painter->drawRoundedRect(QRectF(thumb), radius, radius);
    painter->restore();
}
