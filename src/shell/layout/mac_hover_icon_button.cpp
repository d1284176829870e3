/*
 * Paints a square icon button whose background fades with the pointer. The look is resolved once,
 * from the side length and the theme, and kept for painting. Enter and leave events start a fade,
 * the animation writes each step into the highlight and asks for a repaint, and painting scales
 * the fill's opacity by it. Taps take a separate path through the attached tap tracker.
 */
#include "shell/layout/mac_hover_icon_button.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

MacHoverIconButtonLook MacHoverIconButton::resolveLook(double size)
{
    const WColorTheme& colors = myColorTheme();
    const WScreenUtil& screen = WScreenUtil::instance();
    return {
        .size = size,
        .radius = screen.r(6),
        .iconSize = screen.w(18),
        .iconColor = wWithOpacity(colors.neutral1, 0.55),
        .hoverFill = theming(WColor(0xFFF0F0F2), wWithOpacity(colors.neutral1, 0.06)),
        .highlightMs = kHighlightMs,
    };
}

MacHoverIconButton::MacHoverIconButton(double size, MacNavIcon icon, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(size))
    , m_icon(icon)
{
    // The widget takes whole pixels, while the look keeps the unrounded size.
    const int side = std::max(0, int(std::lround(size)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_Hover);
    // Without a callback the button shows no hand cursor and tracks no taps, but it still fades on
    // hover.
    if (onTap) {
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attach(this,
            { .onTap =
                    [onTap = std::move(onTap)] {
                        // The callback runs inside Qt's event handling, which exceptions must not
                        // pass through, so they are reported here.
                        try {
                            onTap();
                        } catch (...) {
                            reportUncaughtError(std::current_exception(), QStringLiteral("icon button"));
                        }
                    },
                .tag = QStringLiteral("MacHoverIconButton") });
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(m_look.highlightMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toDouble();
        update();
    });
}

void MacHoverIconButton::setIcon(MacNavIcon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

QSize MacHoverIconButton::sizeHint() const
{
    return size();
}

// Starts from the highlight reached so far, so a pointer that leaves halfway through the fade in
// causes no jump. The duration stays the full 200 ms even for a partial fade. Both ends must be
// doubles for Qt to interpolate between them.
void MacHoverIconButton::fadeTo(double target)
{
    m_animation->stop();
    m_animation->setStartValue(m_highlight);
    m_animation->setEndValue(target);
    m_animation->start();
}

void MacHoverIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_highlight > 0) {
        QColor fill = m_look.hoverFill.toQColor();
        // Multiplies the fill's own opacity: a 6 % fill at highlight 0.5 is painted at 3 %.
        fill.setAlphaF(fill.alphaF() * m_highlight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    }
    paintMacNavIcon(painter, m_icon, QRectF(rect()).center(), m_look.iconSize, m_look.iconColor.toQColor());
}

void MacHoverIconButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    fadeTo(1);
}

void MacHoverIconButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    fadeTo(0);
}
