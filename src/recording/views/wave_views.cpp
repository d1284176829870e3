/*
 * Draws sound as bars and lets a range of it be picked. Wave animates a short row of bars from
 * their present heights to new ones. WWaveForm starts an extraction at each layout when it has an
 * audio path; the peaks that come back are averaged down to the number of bars that fit, scaled
 * into 0..1 and painted. Its child WRangeSlider lies over the bar area and owns the drag: changes
 * during a drag only repaint the waveform, while the end of the drag passes the range on to the
 * owner. Both use the same 12 unit margins, so handles, panels and bars line up.
 */
#include "recording/views/wave_views.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/w_day_utils.h"
#include "kit/w_file_utils.h"
#include "kit/w_path_utils.h"
#include "recording/media/w_waveform_extractor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <cmath>

namespace {

const WScreenUtil& waveScreen() { return WScreenUtil::instance(); }

// The left-pointing arrow of the range handles, turned for the right one.
void wavePaintHandle(QPainter& painter, const QRectF& box, bool pointsLeft, const QColor& fill, const QColor& glyph)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 3, 3);
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height()) * 0.22;
    QPainterPath arrow;
    const double dir = pointsLeft ? 1 : -1;
    arrow.moveTo(c.x() + dir * s * 0.5, c.y() - s);
    arrow.lineTo(c.x() - dir * s * 0.5, c.y());
    arrow.lineTo(c.x() + dir * s * 0.5, c.y() + s);
    QPen pen(glyph, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
}

} // namespace

// --- WaveMath

int WaveMath::sampleCount(double availableWidth, double unit)
{
    // 276 pixels at one pixel a unit give floor(138) + 1 = 139 bars. A width below zero, as in a
    // view narrower than its margins, can give zero or less, which averagePooling answers with an
    // empty list.
    return int(std::floor(availableWidth / (2 * unit))) + 1;
}

QList<int> WaveMath::averagePooling(const QList<int>& values, int count)
{
    const qsizetype n = values.size();
    QList<int> pooled;
    if (count <= 0)
        return pooled;
    // With too few values nothing is averaged: [4, 8] for 4 windows becomes [4, 8, 0, 0]. An empty
    // input becomes all zeros.
    if (count >= n) {
        pooled = values;
        pooled.resize(count, 0);
        return pooled;
    }
    pooled.reserve(count);
    // More values than windows makes the step larger than 1. Five values in 3 windows step by 1.67
    // and cover the indexes 0, 1 to 2 and 3 to 4, so [10, 20, 40, 6, 8] becomes [10, 30, 7].
    const double step = double(n) / double(count);
    for (int i = 0; i < count; ++i) {
        qsizetype start = qsizetype(std::floor(step * i));
        const qsizetype end = std::min<qsizetype>(n, qsizetype(std::floor(step * (i + 1))));
        // Keeps the window at one value or more and its start inside the list, so the division
        // below cannot be by zero.
        if (start >= end)
            start = end - 1;
        if (start < 0)
            start = 0;
        if (start == end) {
            pooled.append(values[start]);
            continue;
        }
        // Summed in 64 bits, since a long window of large peaks could overflow an int; the average
        // then drops its fraction.
        qint64 sum = 0;
        for (qsizetype k = start; k < end; ++k)
            sum += values[k];
        pooled.append(int(sum / (end - start)));
    }
    return pooled;
}

QList<double> WaveMath::normalize(const QList<int>& values)
{
    QList<double> out;
    if (values.isEmpty())
        return out;
    // The scale is relative to this list: [10, 30, 7] becomes about 0.13, 1 and 0, so the quietest
    // value gets no height at all. The test for equal ends also avoids dividing by zero.
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    out.reserve(values.size());
    for (int v : values)
        out.append(*hi == *lo ? 0.5 : double(v - *lo) / double(*hi - *lo));
    return out;
}

QStringList WaveMath::timeLabels(qint64 maxMs)
{
    return { QStringLiteral("00:00"), WDayUtils::convertMsToTimeline(maxMs / 2),
        WDayUtils::convertMsToTimeline(maxMs) };
}

// --- Wave

Wave::Wave(QList<double> heights, QList<WColor> colors, int totalMs, QWidget* parent)
    : QWidget(parent)
    , m_totalMs(totalMs)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The first bars stand at once; later ones animate from there.
    m_target = heights;
    m_shown = heights;
    m_colors = std::move(colors);
}

Wave::~Wave()
{
    // The animations are children, which QWidget's destructor deletes only after this class's
    // members are gone. Stopping them here ends their writes to m_shown while it still exists.
    for (QVariantAnimation* animation : m_animations)
        animation->stop();
}

int Wave::animationMs() const
{
    // Whole milliseconds: 1000 over 5 bars gives 200 each. The bars run side by side, so this is
    // also the length of the whole change.
    return m_target.isEmpty() ? m_totalMs : m_totalMs / int(m_target.size());
}

WColor Wave::colorAt(int index) const
{
    if (index >= 0 && index < m_colors.size())
        return m_colors[index];
    return myColorTheme().primary.withOpacity(0.1);
}

// Brings in new bars, whose count may differ from the old one. Colours change at once and only the
// heights animate. Added bars grow from 0, and removed ones disappear without shrinking first.
void Wave::setBars(QList<double> heights, QList<WColor> colors)
{
    m_colors = std::move(colors);
    const bool sameCount = heights.size() == m_target.size();
    m_shown.resize(heights.size(), 0);
    m_target = std::move(heights);
    if (!sameCount)
        updateGeometry();
    if (!isVisible()) {
        // Nothing to watch: a hidden row takes its heights at once.
        for (QVariantAnimation* animation : m_animations)
            animation->stop();
        m_shown = m_target;
        update();
        return;
    }
    const int ms = animationMs();
    // The pool only grows, one animation for each bar index, and is used again by later calls.
    while (m_animations.size() < size_t(m_target.size())) {
        auto* animation = new QVariantAnimation(this);
        const int index = int(m_animations.size());
        connect(animation, &QVariantAnimation::valueChanged, this, [this, index](const QVariant& value) {
            // After the row got shorter, an animation beyond its end may still be running; its
            // values are dropped here.
            if (index < m_shown.size()) {
                m_shown[index] = value.toDouble();
                update();
            }
        });
        m_animations.push_back(animation);
    }
    for (qsizetype i = 0; i < m_target.size(); ++i) {
        QVariantAnimation* animation = m_animations[size_t(i)];
        // Stopped before the comparison, because a bar that already stands at its new height may
        // still be moving towards an older one.
        animation->stop();
        if (m_shown[i] == m_target[i])
            continue;
        animation->setDuration(ms);
        // Starts from the height now drawn, which may lie between two targets when a new call
        // interrupts a running change.
        animation->setStartValue(m_shown[i]);
        animation->setEndValue(m_target[i]);
        animation->start();
    }
    update();
}

QSize Wave::sizeHint() const
{
    // Three bars take 3 * 2 + 2 * 3 = 12 units, as there is no gap after the last. The height
    // follows the targets, not the heights shown, so the hint holds still while bars animate.
    const qsizetype n = m_target.size();
    const double width = n == 0 ? 0 : waveScreen().w(2) * n + waveScreen().w(3) * (n - 1);
    double tallest = 0;
    for (double h : m_target)
        tallest = std::max(tallest, h);
    return QSize(int(std::ceil(width)), int(std::ceil(waveScreen().h(tallest))));
}

void Wave::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qsizetype n = m_shown.size();
    const double bar = waveScreen().w(2);
    const double gap = waveScreen().w(3);
    const double width = n == 0 ? 0 : bar * n + gap * (n - 1);
    // The row is centred across the widget and each bar is centred on its middle line, so bars
    // grow both up and down.
    double x = (this->width() - width) / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const double h = waveScreen().h(m_shown[i]);
        const QRectF box(x, (height() - h) / 2, bar, h);
        painter.setBrush(colorAt(int(i)).toQColor());
        painter.drawRoundedRect(box, bar / 2, bar / 2);
        x += bar + gap;
    }
}

// --- WRangeSlider

WRangeSlider::WRangeSlider(QWidget* parent)
    : QWidget(parent)
{
}

// Sets the range without calling onChanged or onChangeEnd, so an owner can call it without hearing
// its own change back.
void WRangeSlider::setRange(double max, std::pair<double, double> values)
{
    m_max = max;
    m_values = values;
    update();
}

double WRangeSlider::handleWidth() const { return waveScreen().w(12); }

// Gives the inner edge of a handle: the start handle lies left of this pixel and the end handle
// right of it. At a width of 300 with 12 pixel handles, 0 maps to 12 and the maximum to 288, so
// both handles stay inside the widget.
double WRangeSlider::xOf(double value) const
{
    const double track = std::max(0.0, width() - 2 * handleWidth());
    return handleWidth() + (m_max <= 0 ? 0 : value / m_max * track);
}

// The inverse of xOf: with a width of 300 and a maximum of 60000, pixel 150 gives 138 / 276 *
// 60000 = 30000. The track is at least 1 here because it divides; positions under or beyond the
// handles clamp to the ends.
double WRangeSlider::valueAt(double x) const
{
    const double track = std::max(1.0, width() - 2 * handleWidth());
    return std::clamp((x - handleWidth()) / track * m_max, 0.0, m_max);
}

// Marks the handle as dragged, so a caller other than the mouse has to finish with endDrag() as
// well. onChanged runs on every call, even when the pair stays the same.
void WRangeSlider::moveHandle(Handle handle, double value)
{
    m_dragging = handle;
    // Rounded first and clamped after, so a fractional maximum can still be reached: with 1234.6,
    // the rounded 1235 comes back to 1234.6.
    const double snapped = std::clamp(std::round(value), 0.0, std::max(0.0, m_max));
    // A handle stops at the other one and does not push it, which keeps first <= second; the range
    // may shrink to nothing.
    if (handle == start)
        m_values.first = std::min(snapped, m_values.second);
    else
        m_values.second = std::max(snapped, m_values.first);
    update();
    if (onChanged)
        onChanged(m_values);
}

void WRangeSlider::endDrag()
{
    if (!m_dragging)
        return;
    // Cleared before the callback, which therefore sees no drag and no tooltip. A second call
    // without a drag in between does nothing.
    m_dragging.reset();
    update();
    if (onChangeEnd)
        onChangeEnd(m_values);
}

std::optional<QString> WRangeSlider::tooltipText() const
{
    if (!m_dragging)
        return std::nullopt;
    const double value = *m_dragging == start ? m_values.first : m_values.second;
    return WDayUtils::convertMsToTimeline(qint64(value));
}

void WRangeSlider::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    // Distances are measured to the middles of the handles, half a handle outside their values.
    // Handles on the same value thus remain a full handle width apart, and the side pressed
    // decides which one moves; a tie goes to the start.
    const double toStart = std::abs(x - (xOf(m_values.first) - handleWidth() / 2));
    const double toEnd = std::abs(x - (xOf(m_values.second) + handleWidth() / 2));
    // A press anywhere takes the nearer handle and brings its inner edge to the pointer at once,
    // without waiting for a move.
    moveHandle(toStart <= toEnd ? start : end, valueAt(x));
}

void WRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        moveHandle(*m_dragging, valueAt(event->position().x()));
}

void WRangeSlider::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void WRangeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = myColorTheme().text.withOpacity(0.8).toQColor();
    const QColor glyph = myColorTheme().background.toQColor();
    const double w = handleWidth();
    const QRectF left(xOf(m_values.first) - w, 0, w, height());
    const QRectF right(xOf(m_values.second), 0, w, height());
    // The frame joining the handles over the chosen range.
    painter.setPen(QPen(fill, 2));
    painter.drawLine(QPointF(left.right(), 1), QPointF(right.left(), 1));
    painter.drawLine(QPointF(left.right(), height() - 1), QPointF(right.left(), height() - 1));
    wavePaintHandle(painter, left, true, fill, glyph);
    wavePaintHandle(painter, right, false, fill, glyph);
    if (const std::optional<QString> tip = tooltipText()) {
        // Reading m_dragging is valid here because tooltipText() returns a text only during a
        // drag.
        const QRectF handle = *m_dragging == start ? left : right;
        const QFontMetricsF metrics(font());
        const QRectF bubble(handle.center().x() - metrics.horizontalAdvance(*tip) / 2 - 6, 0,
            metrics.horizontalAdvance(*tip) + 12, metrics.height() + 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bubble, 4, 4);
        painter.setPen(glyph);
        painter.drawText(bubble, Qt::AlignCenter, *tip);
    }
}

// --- WWaveForm

WWaveForm::WWaveForm(std::optional<QString> audioPath, double durationMs,
    std::function<void(std::pair<double, double>)> onRange, QWidget* parent)
    : QWidget(parent)
    , m_audioPath(std::move(audioPath))
    , m_onRange(std::move(onRange))
    , m_durationMs(qint64(durationMs))
    , m_values(0, durationMs)
    , m_max(durationMs)
    , m_outputPath(WPathUtils::instance().getTmpFilePath(QStringLiteral("wav")))
{
    // The slider stays hidden until there is something to pick from: afterLayout shows it when
    // there is no audio path, handleProgress when a waveform arrives.
    m_slider = new WRangeSlider(this);
    m_slider->setRange(m_max, m_values);
    m_slider->onChanged = [this](std::pair<double, double> values) {
        m_values = values;
        update();
    };
    m_slider->onChangeEnd = [this](std::pair<double, double> values) {
        m_values = values;
        update();
        if (m_onRange)
            m_onRange(m_values);
    };
    m_slider->hide();
}

WWaveForm::~WWaveForm()
{
    // Extraction is cancelled before its output file is deleted.
    if (m_subscription)
        m_subscription->cancel();
    spawn(WFileExtension::safeDelete(m_outputPath), QStringLiteral("waveform.delete"));
}

double WWaveForm::barAreaHeight() const { return waveScreen().h(36); }

int WWaveForm::samples() const { return WaveMath::sampleCount(m_availableWidth, waveScreen().w(1)); }

QSize WWaveForm::sizeHint() const
{
    // Adds up what paintEvent lays out: the bar area, a gap of 6 units and the label row, which is
    // 2 pixels taller than the font.
    return QSize(int(waveScreen().w(300)), int(barAreaHeight() + waveScreen().h(6) + fontMetrics().height() + 2));
}

void WWaveForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_slider->setGeometry(0, 0, width(), int(barAreaHeight()));
    afterLayout();
}

// Runs inside every resize event, and so does the owner's callback at its end. With an audio path
// each run replaces the previous extraction; m_loading is not set again, so bars already drawn
// stay until the new waveform comes.
void WWaveForm::afterLayout()
{
    try {
        m_availableWidth = width() - waveScreen().w(24);
        // Without a file there are no bars to wait for, and the range is picked over the duration
        // given to the constructor.
        if (!m_audioPath) {
            m_loading = false;
            m_slider->show();
        } else {
            if (m_subscription)
                m_subscription->cancel();
            // A record may be delivered after the widget is gone; the guarded pointer is then null
            // and the record is ignored.
            QPointer<WWaveForm> self(this);
            m_subscription = WWaveformExtractor::extract(*m_audioPath, m_outputPath,
                [self](const WWaveformProgress& record) {
                    if (self)
                        self->handleProgress(record);
                });
        }
    } catch (const std::exception& error) {
        // The owner still learns the range; the failure only reaches the log.
        qWarning("waveform: %s", error.what());
    }
    if (m_onRange)
        m_onRange(m_values);
}

void WWaveForm::handleProgress(const WWaveformProgress& record)
{
    // Records that carry no waveform leave the view as it is, still loading if it was.
    if (!record.waveform)
        return;
    // Refreshed before samples() is called, which derives the number of bars from it.
    m_availableWidth = width() - waveScreen().w(24);
    const QList<int> pooled = WaveMath::averagePooling(record.waveform->peaks, samples());
    m_durationMs = record.waveform->durationMs;
    m_loading = false;
    m_bars = WaveMath::normalize(pooled);
    // The duration of the extracted audio replaces the one given to the constructor, and the range
    // goes back to the whole file, whatever was picked before.
    m_values = { 0, double(m_durationMs) };
    m_max = double(m_durationMs);
    m_slider->setRange(m_max, m_values);
    m_slider->show();
    update();
}

void WWaveForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const WColorTheme& colors = myColorTheme();
    if (m_loading) {
        // The small indicator's ticks, drawn still: the view repaints when the waveform arrives.
        painter.setPen(QPen(colors.text.withOpacity(0.5).toQColor(), 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = rect().center();
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            painter.drawLine(c + QPointF(std::cos(a), std::sin(a)) * 3, c + QPointF(std::cos(a), std::sin(a)) * 6);
        }
        return;
    }
    const double h = barAreaHeight();
    const double unit = waveScreen().w(1);
    // Maps a time to an offset from the start of the bars, without the left margin; the constants
    // below add that margin and tuck the panel edges under the handles.
    const auto x = [this](double t) { return m_max <= 0 ? 0.0 : t / m_max * m_availableWidth; };
    const double radius = waveScreen().r(4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.neutral1.withOpacity(0.08).toQColor());
    // At one pixel a unit, 276 wide and a maximum of 60000, a start of 15000 gives x = 69. This
    // panel then ends at 72 and the chosen one starts at 77, both hidden by the handle over 69 to
    // 81. With the start at 0 the edge is 3, left of the margin, and nothing is drawn.
    const double beforeRight = x(m_values.first) + 3 * unit;
    if (beforeRight > 11 * unit)
        painter.drawRoundedRect(QRectF(11 * unit, 0, beforeRight - 11 * unit, h), radius, radius);
    const double afterLeft = x(m_values.second) + 8 * unit;
    if (width() - 11 * unit > afterLeft)
        painter.drawRoundedRect(QRectF(afterLeft, 0, width() - 11 * unit - afterLeft, h), radius, radius);
    painter.setBrush(colors.primary.withOpacity(0.12).toQColor());
    const double rangeWidth = m_max <= 0 ? 0 : m_availableWidth * (m_values.second - m_values.first) / m_max;
    painter.drawRoundedRect(QRectF(x(m_values.first) + 8 * unit, 0, rangeWidth + 3 * unit, h), radius, radius);
    painter.setBrush(colors.text.withOpacity(0.6).toQColor());
    // Bars begin at the inner edge of the start handle when it stands at 0. The step of 2 units,
    // one for the bar and one for the gap, has to match the one in WaveMath::sampleCount.
    double left = 12 * unit;
    for (double v : m_bars) {
        // Bars stand on the bottom of the area and leave its top fifth free: a height of 36 gives
        // 28.8 for a value of 1 and 14.4 for 0.5.
        const double barHeight = h * 0.8 * v;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(left, h - barHeight, unit, barHeight), unit / 2, unit / 2);
        painter.drawPath(bar);
        left += 2 * unit;
    }
    // The labels under the bar area.
    const QStringList texts = labels();
    // The shapes above were filled without a pen, so one has to be set again for the text.
    painter.setPen(colors.text.withOpacity(0.4).toQColor());
    const QRectF row(0, h + waveScreen().h(6), width(), fontMetrics().height() + 2);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
    painter.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter, texts[1]);
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, texts[2]);
}
