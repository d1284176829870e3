/*
 * Draws a rounded progress bar and paces its rises. setValue cuts a rise into small steps and puts
 * them into m_channel; the paced subscription made in the constructor stores each step that comes
 * through in m_shown and asks for a repaint, and paintEvent draws that value. The input and the
 * drawn value are thus two separate states.
 */
#include "notebooks/content/progress_bar.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_stream_utils.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

// Below this a step counts as reaching the target: sums of 0.02 carry rounding noise.
constexpr double kProgressEpsilon = 1e-9;

} // namespace

ProgressBar::ProgressBar(double value, std::optional<WColor> trackColor, std::optional<WColor> barColor, QWidget* parent)
    : QWidget(parent)
    , m_created(value)
    , m_input(value)
    , m_trackColor(trackColor)
    , m_barColor(barColor)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPointer<ProgressBar> self(this);
    m_subscription = WStreamUtils::instance().slow(m_channel).listen([self](const double& shown) {
        if (!self)
            return;
        self->m_shown = shown;
        self->update();
    });
}

ProgressBar::~ProgressBar()
{
    // The listener goes first, then the channel it listened to.
    m_subscription.cancel();
    m_channel.close();
}

QList<double> ProgressBar::stepsBetween(double from, double to)
{
    QList<double> steps;
    for (int k = 0;; ++k) {
        const double step = from + k * kStep;
        if (step >= to - kProgressEpsilon)
            break;
        steps.append(step);
    }
    return steps;
}

void ProgressBar::setValue(double value)
{
    const double old = m_input;
    m_input = value;
    if (value <= old)
        return;
    for (const double step : stepsBetween(old, value))
        m_channel.add(step);
}

QSize ProgressBar::sizeHint() const { return QSize(int(WScreenUtil::instance().w(272)), 4); }

void ProgressBar::paintEvent(QPaintEvent*)
{
    const WColorTheme& colors = myColorTheme();
    const QColor track = m_trackColor.value_or(colors.neutral5).toQColor();
    const QColor bar = m_barColor.value_or(colors.primary).toQColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF area = rect();
    const double radius = area.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    painter.setClipPath(clip);
    painter.fillRect(area, track);
    // Only the drawing is clamped: a value of 1.2 fills the bar and stays 1.2 in shownValue.
    const double fraction = std::clamp(shownValue(), 0.0, 1.0);
    if (fraction > 0) {
        QPainterPath filled;
        filled.addRoundedRect(QRectF(area.left(), area.top(), area.width() * fraction, area.height()), radius, radius);
        painter.fillPath(filled, bar);
    }
}
