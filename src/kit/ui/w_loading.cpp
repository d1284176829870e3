/*
 * Draws two spinners on a shared base. The base's timer only asks for repaints, while an elapsed
 * clock gives the position through phase(), so a late frame skips ahead instead of slowing the
 * turn. The clock starts at the first show and runs on while hidden; the timer stops then.
 */
#include "kit/ui/w_loading.h"

#include "kit/theme/w_theme_context.h"

#include <QPainter>

#include <cmath>

namespace {

// About 30 repaints a second.
constexpr int kFrameMs = 33;

} // namespace

WSpinnerBase::WSpinnerBase(int periodMs, bool animating, QWidget* parent)
    : QWidget(parent)
    , m_periodMs(periodMs)
    , m_animating(animating)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_frames.setInterval(kFrameMs);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

double WSpinnerBase::phase() const
{
    // A still spinner, or one not shown yet, is drawn at the start of its turn.
    if (!m_animating || !m_clock.isValid())
        return 0;
    // With a period of 1000, 1300 ms leave 300, a phase of 0.3. The result stays below 1, and the
    // period must not be zero.
    return double(m_clock.elapsed() % m_periodMs) / m_periodMs;
}

void WSpinnerBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_animating) {
        if (!m_clock.isValid())
            m_clock.start();
        m_frames.start();
    }
}

void WSpinnerBase::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_frames.stop();
}

WLoading::WLoading(double radius, std::optional<QColor> color, bool animating, QWidget* parent)
    : WSpinnerBase(1000, animating, parent)
    , m_radius(radius)
    , m_color(color.value_or(myColorTheme().text.toQColor()))
{
    setFixedSize(sizeHint());
}

QSize WLoading::sizeHint() const
{
    const int side = int(std::ceil(m_radius * 2));
    return QSize(side, side);
}

void WLoading::paintEvent(QPaintEvent*)
{
    constexpr int kTicks = 8;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double tickWidth = m_radius / 4.0;
    // The tick points up from the centre and is rotated into place: with a radius of 10 it is 2.5
    // wide and reaches from 5 to 10 above the centre.
    const QRectF tick(-tickWidth / 2, -m_radius, tickWidth, m_radius / 2);
    // A phase of 0.3 gives int(2.4), so tick 2 is the head.
    const int head = int(phase() * kTicks) % kTicks;
    for (int i = 0; i < kTicks; ++i) {
        // The tick at the head is darkest; the ones behind it fade to a floor.
        const int behind = (head - i + kTicks) % kTicks;
        QColor color = m_color;
        // The head keeps the full alpha and the tick seven behind it keeps 0.15 of it.
        color.setAlphaF(m_color.alphaF() * (1.0 - 0.85 * behind / double(kTicks - 1)));
        painter.save();
        painter.rotate(360.0 * i / kTicks);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(tick, tickWidth / 2, tickWidth / 2);
        painter.restore();
    }
}

WFadingCircle::WFadingCircle(double size, QColor color, QWidget* parent)
    : WSpinnerBase(1200, true, parent)
    , m_size(size)
    , m_color(color)
{
    setFixedSize(sizeHint());
}

QSize WFadingCircle::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void WFadingCircle::paintEvent(QPaintEvent*)
{
    constexpr int kDots = 12;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double dot = m_size * 0.15;
    // Half a dot inside the edge, so nothing is cut off: size 40 gives dots of 6 on an orbit of
    // 17, and 17 + 3 = 20.
    const double orbit = m_size / 2 - dot / 2;
    const double now = phase();
    for (int i = 0; i < kDots; ++i) {
        // Each dot fades from full to nothing over one turn, starting at its own offset.
        const double age = std::fmod(now - double(i) / kDots + 1.0, 1.0);
        // At phase 0.25 dot 3 has age 0 and is full, dot 0 has age 0.25 and opacity 0.375, and dot
        // 6 has age 0.75 and is invisible. The 1.0 added above keeps the age from going negative.
        const double opacity = age < 0.4 ? 1.0 - age / 0.4 : 0.0;
        QColor color = m_color;
        color.setAlphaF(m_color.alphaF() * std::max(0.0, opacity));
        painter.save();
        painter.rotate(360.0 * i / kDots);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(0, -orbit), dot / 2, dot / 2);
        painter.restore();
    }
}
