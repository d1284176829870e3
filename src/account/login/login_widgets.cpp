/*
 * Paints the sign-in page's moving banner strip, its pill buttons and their icons. The strip has
 * one piece of moving state, its offset: while it is shown, a one-shot timer advances the offset,
 * asks for a repaint and starts itself again, and painting lays out whole rounds of chips from
 * there. The timer's wrap, the size hint and the painting share the same chip measurements, so the
 * strip repeats without a jump. A pill button turns taps into its callback and presses into a
 * repaint with a shifted fill. Icons are scaled to fit a square and can be recoloured through an
 * off-screen image.
 */
#include "account/login/login_widgets.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_keyboard_focus.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace {

constexpr const char* kCheckIcon = ":/assets/svgs/common/login_check.svg";

// Used for measuring as well as for drawing. With two different fonts the chips would no longer
// fit their texts.
QFont bannerFont()
{
    return myTextTheme().mainbodySmall.copyWith({ .fontWeight = 500 }).toFont();
}

} // namespace

// The suffix picks the renderer, and a resource that cannot be loaded draws nothing. The picture
// is scaled to fit and centred: a 40 by 20 asset in a 16 by 16 square becomes 16 by 8, with 4 free
// above and below.
void paintLoginAsset(QPainter& painter, const QString& resource, const QRectF& square)
{
    if (resource.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(resource);
        if (!renderer.isValid())
            return;
        QSizeF natural = renderer.defaultSize();
        natural.scale(square.size(), Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(square.center() - QPointF(natural.width(), natural.height()) / 2, natural));
        return;
    }
    const QImage image(resource);
    if (image.isNull())
        return;
    QSizeF natural = image.size();
    natural.scale(square.size(), Qt::KeepAspectRatio);
    // Saved and restored so that the render hint does not stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(square.center() - QPointF(natural.width(), natural.height()) / 2, natural), image);
    painter.restore();
}

// The asset is first drawn alone into a transparent image and coloured there. Colouring it
// directly on the target would also take in what is already painted behind the glyph.
void paintTintedLoginAsset(QPainter& painter, const QString& resource, const QRectF& square, const WColor& color)
{
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Twice the device resolution, scaled down smoothly when drawn: a 16 by 16 square on a screen
    // with ratio 2 gets a 64 by 64 image.
    QImage glyph((square.size() * scale * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    QPainter inner(&glyph);
    inner.setRenderHint(QPainter::Antialiasing);
    paintLoginAsset(inner, resource, QRectF(QPointF(0, 0), QSizeF(glyph.size())));
    // SourceIn keeps the alpha already in the image and takes the colour from the fill, so soft
    // edges stay soft and empty pixels stay empty.
    inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
    inner.fillRect(glyph.rect(), color.toQColor());
    inner.end();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, glyph);
    painter.restore();
}

LoginBannerStrip::LoginBannerStrip(QStringList texts, QWidget* parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
{
    setObjectName(QStringLiteral("bannerStrip"));
    setFixedHeight(int(std::lround(34_h)));
}

// From the left: 12 of padding, the 16 wide check mark, a gap of 6, the text, then 14 of padding.
// paintEvent places the check mark and the text by the same numbers, so they have to change
// together.
double LoginBannerStrip::chipWidth(const QString& text) const
{
    return 12_w + 16_w + 6_w + QFontMetricsF(bannerFont()).horizontalAdvance(text) + 14_w;
}

// The gap of 10 follows the last chip too, so the next round starts at the right distance. Chips
// of 100 and 150 at scale 1 make a round of 270.
double LoginBannerStrip::roundWidth() const
{
    double width = 0;
    for (const QString& text : m_texts)
        width += chipWidth(text) + 10_w;
    return width;
}

QSize LoginBannerStrip::sizeHint() const
{
    return QSize(int(roundWidth()), height());
}

void LoginBannerStrip::schedule()
{
    // Leaves at most one timer pending, even if the strip is shown again while one is running; two
    // would double the speed.
    m_timer.cancel();
    m_timer = WUiClock::instance().singleShot(kTickMs, this, [this] {
        const double round = roundWidth();
        // Strips one whole round apart look alike, so the offset can wrap unseen: with a round of
        // 270, 269.5 plus 1 becomes 0.5. A round of zero is kept out of fmod, which would return
        // NaN.
        m_offset = round > 0 ? std::fmod(m_offset + kStepPx, round) : 0;
        update();
        schedule();
    });
}

void LoginBannerStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    schedule();
}

void LoginBannerStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden strip causes no wake-ups. The offset is kept, so the movement goes on from the same
    // place when it is shown again.
    m_timer.cancel();
}

void LoginBannerStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double round = roundWidth();
    // Needed for the loop below to end: without texts x would never advance.
    if (m_texts.isEmpty() || round <= 0)
        return;
    const WColorTheme& colors = myColorTheme();
    // Chips stand out from the page: white on the light grey page, a faint lift on black.
    const QColor chip = isLightMode() ? WColors::white.toQColor() : colors.neutral1.withOpacity(0.1).toQColor();
    const QFont font = bannerFont();
    painter.setFont(font);
    const double chipHeight = height();
    // Rounds of banners side by side until the strip is covered, starting left of it.
    for (double x = -m_offset; x < width();) {
        for (const QString& text : m_texts) {
            const double w = chipWidth(text);
            const QRectF box(x, 0, w, chipHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(chip);
            painter.drawRoundedRect(box, chipHeight / 2, chipHeight / 2);
            paintLoginAsset(
                painter, QString::fromLatin1(kCheckIcon), QRectF(x + 12_w, (chipHeight - 16_w) / 2, 16_w, 16_w));
            painter.setPen(colors.text.toQColor());
            // The rectangle reaches past the chip, but the text is left-aligned and the chip was
            // measured for it, so it ends 14 scaled units before the right edge.
            painter.drawText(QRectF(x + 12_w + 16_w + 6_w, 0, w, chipHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += w + 10_w;
        }
    }
    // Both ends fade into the page.
    const QColor page = colors.background.toQColor();
    // The page's own colour at zero alpha, so only the opacity changes along the fade.
    QColor clear = page;
    clear.setAlpha(0);
    // A fifth of the strip, capped at 72 scaled units: at scale 1 a width of 300 fades over 60 and
    // a width of 500 over 72.
    const double fade = std::min<double>(width() / 5.0, 72_w);
    QLinearGradient left(0, 0, fade, 0);
    left.setColorAt(0, page);
    left.setColorAt(1, clear);
    painter.fillRect(QRectF(0, 0, fade, height()), left);
    QLinearGradient right(width() - fade, 0, width(), 0);
    right.setColorAt(0, clear);
    right.setColorAt(1, page);
    painter.fillRect(QRectF(width() - fade, 0, fade, height()), right);
}

LoginPillButton::LoginPillButton(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setCursor(Qt::PointingHandCursor);
    // Read from m_params, since the parameter has already been moved from.
    setFixedHeight(int(std::lround(m_params.height)));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    WKeyboardFocus::setRadius(this, m_params.height / 2);
    // The pill keeps every press and release; it shows its press even with nothing to call.
    WTapTracker::attach(this,
        { .onTap =
                [onTap = m_params.onTap] {
                    if (onTap)
                        onTap();
                },
            .onPressedChanged =
                [this](bool pressed) {
                    m_pressed = pressed;
                    update();
                },
            .press = WTapTracker::Take::all,
            .release = WTapTracker::Take::all,
            .tag = QStringLiteral("LoginPillButton") });
}

// A height of 44 adds about 70 pixels to the text. Painting takes 43 of them when there is an
// icon: 18 for it, 9 for the gap and 16 kept free.
QSize LoginPillButton::sizeHint() const
{
    const QFontMetricsF metrics(myTextTheme().buttonMedium.toFont());
    return QSize(int(metrics.horizontalAdvance(m_params.text) + m_params.height * 1.6), height());
}

void LoginPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel border lies wholly inside the widget instead
    // of being cut at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QColor fill = m_params.fill.toQColor();
    // Light fills darken under a press and dark ones lighten; 128 is about the middle of the
    // lightness range.
    if (m_pressed)
        fill = fill.lightness() > 128 ? fill.darker(108) : fill.lighter(130);
    painter.setBrush(fill);
    painter.setPen(m_params.border.alpha() > 0 ? QPen(m_params.border.toQColor(), 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, radius, radius);

    const QFont font = myTextTheme().buttonMedium.copyWith({ .fontWeight = 600 }).toFont();
    const QFontMetricsF metrics(font);
    const double iconSize = m_params.paintIcon ? std::round(box.height() * 0.42) : 0;
    const double gap = m_params.paintIcon ? std::round(box.height() * 0.2) : 0;
    // The text gets what the icon, the gap and 16 pixels of margin leave over, and is elided
    // beyond that. In a button 300 wide and 44 high with an icon this is 299 - 18 - 9 - 16 = 256.
    const double textWidth = std::min(metrics.horizontalAdvance(m_params.text), box.width() - iconSize - gap - 16);
    // Icon, gap and text are centred as one group, not the text alone.
    const double start = box.center().x() - (iconSize + gap + textWidth) / 2;
    if (m_params.paintIcon)
        m_params.paintIcon(painter, QRectF(start, box.center().y() - iconSize / 2, iconSize, iconSize));
    painter.setFont(font);
    painter.setPen(m_params.textColor.toQColor());
    // The extra pixel keeps a text that just fits from being elided through rounding.
    const QString shown = metrics.elidedText(m_params.text, Qt::ElideRight, textWidth + 1);
    painter.drawText(QRectF(start + iconSize + gap, box.top(), textWidth + 2, box.height()),
        Qt::AlignLeft | Qt::AlignVCenter, shown);
}
