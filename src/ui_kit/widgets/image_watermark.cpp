/*
 * Fills a strip with a background colour and keeps a logo, held as a child widget, at its right
 * end. The constructor settles the look, the logo's aspect and the strip's height once; after that
 * only the width varies, and each resize moves the logo to where logoRect() puts it.
 */
#include "ui_kit/widgets/image_watermark.h"

#include "kit/theme/w_screen_util.h"
#include "ui_kit/controls/w_svg_picture.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

ImageWatermark::Look ImageWatermark::Look::resolve()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    Look look;
    look.k = screen.tabletLayout() ? 1.5 : 1;
    look.logoHeight = screen.h(5 * look.k);
    look.horizontalPadding = screen.w(6 * look.k);
    look.verticalPadding = screen.h(3 * look.k);
    return look;
}

ImageWatermark::ImageWatermark(QWidget* parent)
    : QWidget(parent)
    , m_look(Look::resolve())
{
    const QString path = wAssetPath(QString::fromLatin1(kLogo));
    const QSizeF natural = QSvgRenderer(path).defaultSize();
    // An empty natural size leaves the aspect at 1, a square logo box, and avoids dividing by a
    // zero height.
    if (!natural.isEmpty())
        m_logoAspect = natural.width() / natural.height();
    WSvgPicture::Params params;
    params.path = path;
    params.width = m_look.logoHeight * m_logoAspect;
    params.height = m_look.logoHeight;
    params.color = m_look.logoColor;
    m_logo = new WSvgPicture(params, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::lround(m_look.logoHeight + 2 * m_look.verticalPadding)));
}

QRectF ImageWatermark::logoRect() const
{
    const double width = m_look.logoHeight * m_logoAspect;
    // At width 100, logo height 5, aspect 4 and padding 6, x is 100 - 6 - 20 = 74; a strip
    // narrower than 26 gives a negative x.
    return { this->width() - m_look.horizontalPadding - width, m_look.verticalPadding, width, m_look.logoHeight };
}

QSize ImageWatermark::sizeHint() const
{
    const double width = m_look.logoHeight * m_logoAspect + 2 * m_look.horizontalPadding;
    // Rounded like the fixed height, so both agree.
    return { int(std::ceil(width)), int(std::lround(m_look.logoHeight + 2 * m_look.verticalPadding)) };
}

void ImageWatermark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_look.background.toQColor());
}

void ImageWatermark::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_logo->move(logoRect().topLeft().toPoint());
}
