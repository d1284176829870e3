#include "ui_kit/widgets/w_blur_container.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_blur.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

WBlurContainer::WBlurContainer(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

WColor WBlurContainer::fallbackFill()
{
    const WColor base = AppTheme::instance().isInitialized() ? myColorTheme().background : WColors::white;
    return wWithOpacity(base, 0.8);
}

QImage WBlurContainer::captureBeneath() const
{
    QWidget* window = this->window();
    if (window == this || size().isEmpty())
        return {};
    // Views from the window down to this one: at each level the view itself
    // is drawn without its children, then the children stacked below the
    // next view on the way down.
    QList<QWidget*> path;
    for (QWidget* w = const_cast<WBlurContainer*>(this); w; w = w->parentWidget())
        path.prepend(w);

    const double dpr = devicePixelRatioF();
    QImage image(
        QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPoint origin = mapTo(window, QPoint(0, 0));
    bool captured = true;

    auto draw = [&](QWidget* view, bool withChildren) {
        if (view != window && view->testAttribute(Qt::WA_NativeWindow)) {
            captured = false; // drawn by the platform, out of reach
            return;
        }
        const QPoint at = view == window ? QPoint(0, 0) : view->mapTo(window, QPoint(0, 0));
        const QRegion region = QRegion(QRect(origin - at, size())) & view->rect();
        if (region.isEmpty())
            return;
        // A view draws a background only when it fills one (the window always does): plain
        // containers on the way down must not hide what lies beneath them.
        QWidget::RenderFlags flags {};
        if (view == window || view->autoFillBackground())
            flags |= QWidget::DrawWindowBackground;
        if (withChildren)
            flags |= QWidget::DrawChildren;
        view->render(&painter, at + region.boundingRect().topLeft() - origin, region, flags);
    };

    for (qsizetype level = 0; level + 1 < path.size() && captured; ++level) {
        QWidget* view = path[level];
        QWidget* next = path[level + 1];
        draw(view, false);
        for (QObject* object : view->children()) {
            if (object == next)
                break;
            auto* below = qobject_cast<QWidget*>(object);
            if (below && below->isVisible() && !below->isWindow())
                draw(below, true);
        }
    }
    painter.end();
    return captured ? image : QImage();
}

void WBlurContainer::paintEvent(QPaintEvent*)
{
    // Capturing can come back here through a view with an effect: draw nothing then.
    if (m_painting)
        return;
    m_painting = true;
    const QImage beneath = captureBeneath();
    m_painting = false;

    QPainter painter(this);
    if (beneath.isNull()) {
        m_backdrop = Backdrop::translucentFill;
        painter.fillRect(rect(), wPaintColor(fallbackFill()));
        return;
    }
    if (beneath != m_captured || m_blurred.isNull()) {
        m_captured = beneath;
        m_blurred = wGaussianBlur(beneath, kSigma * beneath.devicePixelRatio());
        m_blurred.setDevicePixelRatio(beneath.devicePixelRatio());
        ++m_blurCount;
    }
    m_backdrop = Backdrop::blurred;
    painter.drawImage(QRectF(rect()), m_blurred);
}
