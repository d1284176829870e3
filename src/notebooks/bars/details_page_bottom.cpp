/*
 * Draws the bar at the foot of the notebook page: two buttons over a band that blurs and covers
 * the notes scrolling beneath. The bar picks its style once when built, resolves a look for each
 * button, and lays out the band and the button row on every resize. On each paint the band
 * captures what lies under it, paints the background fade into that image, and then draws it again
 * strip by strip with a growing vertical blur. Showing or hiding the templates sheet turns the
 * chevron and, in the glass style, hides the whole bar through an opacity effect.
 */
#include "notebooks/bars/details_page_bottom.h"

#include "data/catalog/app_message_keys.h"
#include "kit/config/w_config_provider.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 13.5 gives 14. Layout margins,
// spacings and fixed sizes take integers.
int detailsBottomPx(double value)
{
    return int(std::lround(value));
}

// A Gaussian blur along y only; rows past the edges repeat the edge row.
QImage detailsBottomVerticalBlur(const QImage& source, double sigma)
{
    // The loops below read pixels as 32-bit QRgb, so the format must be fixed first. Premultiplied
    // colours can be averaged directly, without transparent pixels tinting their neighbours.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || image.isNull())
        return image;
    // Beyond three sigma the weights are negligible. A sigma of 1 gives a radius of 3 and a kernel
    // of 7 weights.
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[i + radius];
    }
    // Scaled to a sum of 1, so an evenly coloured area keeps its colour and brightness.
    for (double& weight : kernel)
        weight /= sum;
    QImage out(image.size(), image.format());
    out.setDevicePixelRatio(image.devicePixelRatio());
    const int w = image.width();
    const int h = image.height();
    // Four running sums for each pixel of one output row, in the order alpha, red, green, blue.
    // Whole source rows are added one after another, which reads memory in order.
    std::vector<double> acc(std::size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0);
        for (int i = -radius; i <= radius; ++i) {
            // At y = 0 with a radius of 3, the offsets -3 to 0 all read row 0.
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(std::clamp(y + i, 0, h - 1)));
            const double weight = kernel[i + radius];
            for (int x = 0; x < w; ++x) {
                acc[x * 4] += qAlpha(row[x]) * weight;
                acc[x * 4 + 1] += qRed(row[x]) * weight;
                acc[x * 4 + 2] += qGreen(row[x]) * weight;
                acc[x * 4 + 3] += qBlue(row[x]) * weight;
            }
        }
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // qRgba takes alpha last while `acc` holds it first, hence the shifted indices.
            target[x] = qRgba(int(std::lround(acc[x * 4 + 1])), int(std::lround(acc[x * 4 + 2])),
                int(std::lround(acc[x * 4 + 3])), int(std::lround(acc[x * 4])));
        }
    }
    return out;
}

// Centres an icon and one line of text between two equal stretches. The widget comes back without
// a parent; the button it is given to as child holds it.
QWidget* detailsBottomLabel(QWidget* icon, QLatin1StringView key, WColor color)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(detailsBottomPx(screen.w(6)));
    row->addStretch(1);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(
        new WText(wTr(key),
            { .style = myTextTheme().buttonMedium.copyWith({ .fontSize = 13, .height = 1.1, .color = color }),
                .maxLines = 1 }),
        0, Qt::AlignVCenter);
    row->addStretch(1);
    return content;
}

} // namespace

QList<DetailsBandStrip> detailsBandStrips(double bandHeight)
{
    QList<DetailsBandStrip> strips;
    // A height of 96 gives floor(7.38) + 1 = 8 strips, with tops from 14 to 98 and sigmas from 1
    // to 4.5. The last one starts below the band and is skipped when painting.
    const int n = int(std::floor(bandHeight / 13)) + 1;
    for (int k = 0; k < n; ++k)
        strips.append({ .top = 12.0 * k + 14, .height = 12, .sigma = k / 2.0 + 1 });
    return strips;
}

DetailsBlurBand::DetailsBlurBand(QWidget* parent)
    : WBlurContainer(nullptr, parent)
{
    // Clicks and scrolling go through the band to the notes beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DetailsBlurBand::paintEvent(QPaintEvent*)
{
    // Capturing comes back here through views with effects: draw nothing then.
    if (m_busy)
        return;
    m_busy = true;
    QImage composite = captureBeneath();
    m_busy = false;

    const double radius = WScreenUtil::instance().r(20);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The shape reaches one radius below the widget, so its lower corners fall outside and only
    // the top ones look rounded.
    clip.addRoundedRect(QRectF(0, 0, width(), height() + radius), radius, radius);
    painter.setClipPath(clip);

    // The notes fade out above the buttons and are gone by their middle: nothing of a note shows
    // beside or under them.
    const WColor background = myColorTheme().background;
    // The fade's end as a share of the height: unscaled, (14 + 24) / 96 is about 0.4. Gradient
    // stops must lie between 0 and 1, hence the clamp, and the minimum of 1 avoids dividing by
    // zero.
    const double covered
        = std::clamp(WScreenUtil::instance().h(DetailsPageBottom::kButtonsTop + DetailsPageBottom::kButtonHeight / 2)
                / std::max(1, height()),
            0.0, 1.0);
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, wPaintColor(background.withOpacity(0)));
    // The last stop's colour continues to the bottom, so everything below it is solid background.
    fade.setColorAt(covered, wPaintColor(background));
    // Reset before the early return, so that a paint without a capture reports 0 strips.
    m_stripsDrawn = 0;
    if (composite.isNull()) {
        painter.fillRect(rect(), fade);
        return;
    }
    {
        // The fade goes into the image before any blurring, so the strips blur notes that are
        // already faded. The inner scope ends this painter before the image is read.
        QPainter onto(&composite);
        onto.fillRect(QRectF(0, 0, width(), height()), fade);
    }
    painter.drawImage(QRectF(rect()), composite);
    const double dpr = composite.devicePixelRatio();
    for (const DetailsBandStrip& strip : detailsBandStrips(height())) {
        if (strip.top >= height())
            continue; // clipped to the band: nothing of it shows
        // The blur reads three sigma above and below each row, so the slice is cut that much
        // larger than the strip. Strip 2 has top 38, height 12 and sigma 2, so its slice runs from
        // 32 to 56.
        const int margin = int(std::ceil(strip.sigma * 3));
        const int from = std::max(0, int(std::floor(strip.top)) - margin);
        const int to = std::min(height(), int(std::ceil(strip.top + strip.height)) + margin);
        // Slice bounds are in widget units but QImage::copy takes device pixels; the sigma is
        // scaled the same way below.
        const QImage part = composite.copy(QRect(0, int(from * dpr), composite.width(), int((to - from) * dpr)));
        QImage blurred = detailsBottomVerticalBlur(part, strip.sigma * dpr);
        blurred.setDevicePixelRatio(dpr);
        painter.save();
        // Intersecting keeps the rounded corners, which a replacing clip would lose. The restore
        // below lifts the strip's clip again; otherwise the next strip would meet an empty one.
        painter.setClipRect(
            QRectF(0, strip.top, width(), std::min(strip.height, height() - strip.top)), Qt::IntersectClip);
        painter.drawImage(QPointF(0, from), blurred);
        painter.restore();
        ++m_stripsDrawn;
    }
}

// Hides QWidget::height() inside this class: the plain name gives the scaled design height, so
// code needing the actual height must name the base class.
double DetailsPageBottom::height()
{
    return WScreenUtil::instance().h(96);
}

bool DetailsPageBottom::useGlassStyle()
{
    const WConfigProvider* config = WConfigProvider::find();
    // Without a configuration provider the plain style is used.
    return config && config->useIos26Widgets();
}

double DetailsPageBottom::barOpacity(bool glass, bool sheetShowing)
{
    return glass && sheetShowing ? 0.0 : 1.0;
}

DetailsBottomButtonLook DetailsPageBottom::resolveButtonLook(bool glass, bool right)
{
    // The theme is read on each call, but the bar calls this while being built, so an existing bar
    // keeps the colours it was built with.
    const bool light = isLightMode();
    DetailsBottomButtonLook look;
    // The glass look sets a fill and leaves gradient and border unset; the plain look below does
    // the reverse.
    if (glass) {
        // Where the platform has no glass button, a filled capsule in the tint stands in.
        look.capsule = true;
        if (!right) {
            look.fill = light ? WColors::black : WColors::white;
            look.labelColor = light ? WColors::white : WColors::black;
        } else {
            look.fill = light ? WColors::white.withOpacity(0.85) : WColor(0xFF282829);
            look.labelColor = myColorTheme().text;
        }
        return look;
    }
    look.borderWidth = 1;
    if (!right) {
        look.gradient = myGradient().primary;
        look.borderColor = WColors::white.withOpacity(0.2);
        look.labelColor = light ? WColors::white : WColors::black;
    } else {
        look.gradient = light ? WLinearGradient { { 0xF6F6F6F6, WColors::white }, QPointF(0.5, 0), QPointF(0.5, 1) }
                              : WLinearGradient { { 0xFF2C2C2E, 0xFF272727 }, QPointF(0.5, 0), QPointF(0.5, 1) };
        look.borderColor = light ? WColors::white : WColors::white.withOpacity(0.2);
        look.labelColor = myColorTheme().text;
    }
    return look;
}

DetailsPageBottom::DetailsPageBottom(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_glass(useGlassStyle())
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setFixedHeight(detailsBottomPx(height()));
    // Created before the button row, so it lies beneath it.
    m_band = new DetailsBlurBand(this);

    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(detailsBottomPx(screen.w(14)));
    const double buttonHeight = screen.h(kButtonHeight);
    const WShadowList shadows { { WColors::black.withOpacity(0.08), QPointF(0, 2), 6 },
        { WColors::black.withOpacity(0.06), QPointF(0, 8), 20 } };
    // Captures the constructor's locals by reference, so it may be used only while the constructor
    // runs. A capsule's radius is half the button height: 24 for 48.
    const auto makeButton = [&](bool right, QWidget* content, std::function<void()> onTap, const QString& name) {
        const DetailsBottomButtonLook look = resolveButtonLook(m_glass, right);
        auto* button = new WContainer({ .child = content,
            .onTap = std::move(onTap),
            .height = buttonHeight,
            .radius = look.capsule ? buttonHeight / 2 : screen.r(14),
            .color = look.fill,
            .gradient = look.gradient,
            .boxShadow = shadows,
            .borderWidth = look.borderWidth,
            .borderColor = look.borderColor,
            .center = true,
            .pressedOpacity = 0.7 });
        button->setObjectName(name);
        return button;
    };

    // Resolved here as well as in makeButton, because the icon and label need their colour before
    // the button exists.
    const DetailsBottomButtonLook leftLook = resolveButtonLook(m_glass, false);
    auto* chevronIcon = new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/chevron_up.bold.svg")),
        .width = screen.w(17),
        .height = screen.w(17),
        .color = leftLook.labelColor.withOpacity(0.8) });
    // Starts in the position matching the sheet's initial state, since setSheetShowing reacts to
    // changes only.
    m_chevron = new RotatableWidget(chevronIcon, m_params.sheetShowing);
    m_chevron->setContentsMargins(0, 0, 0, 1);
    // The callback is copied into the tap handler, which therefore does not depend on this object;
    // an empty one makes the tap do nothing.
    auto onTemplates = m_params.onTemplates;
    m_left = makeButton(
        false, detailsBottomLabel(m_chevron, Msg::pageDetailsAiTemplates, leftLook.labelColor),
        [onTemplates] {
            if (onTemplates)
                onTemplates();
        },
        QStringLiteral("templates"));
    const DetailsBottomButtonLook rightLook = resolveButtonLook(m_glass, true);
    auto onAsk = m_params.onAsk;
    m_right = makeButton(
        true,
        detailsBottomLabel(new WIcon(QStringLiteral("bubble.left.fill"), screen.w(16.5), rightLook.labelColor),
            Msg::pageDetailsAskAi, rightLook.labelColor),
        [onAsk] {
            if (onAsk)
                onAsk();
        },
        QStringLiteral("ask"));
    // Equal stretch factors make the two buttons share the width evenly.
    row->addWidget(m_left, 1);
    row->addWidget(m_right, 1);
    // Needed for a bar built while the sheet is already showing.
    applyOpacity();
}

void DetailsPageBottom::setSheetShowing(bool showing)
{
    // A repeated value neither turns the chevron nor builds a new effect.
    if (showing == m_params.sheetShowing)
        return;
    m_params.sheetShowing = showing;
    m_chevron->setRotated(showing);
    applyOpacity();
}

void DetailsPageBottom::applyOpacity()
{
    const double value = opacity();
    if (value >= 1) {
        // At full opacity the effect is removed, not set to 1, since an effect makes Qt render the
        // bar through an offscreen image. setGraphicsEffect deletes the previous effect itself.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(value);
    setGraphicsEffect(effect);
}

void DetailsPageBottom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const WScreenUtil& screen = WScreenUtil::instance();
    m_band->setGeometry(rect());
    // The row spans the whole bar, the buttons inset by its margins: their shadows reach past
    // them and are drawn whole only inside the row; cut at its edges they left hard grey
    // corners and a sliver along the buttons' outer sides.
    const int side = detailsBottomPx(screen.w(24));
    const int top = detailsBottomPx(screen.h(kButtonsTop));
    // What is left under the buttons: unscaled, 96 - 14 - 48 = 34. It is held at 0 when the bar is
    // too low for them.
    const int bottom = std::max(0, QWidget::height() - top - detailsBottomPx(screen.h(kButtonHeight)));
    m_buttons->layout()->setContentsMargins(side, top, side, bottom);
    m_buttons->setGeometry(rect());
    m_buttons->raise();
}
