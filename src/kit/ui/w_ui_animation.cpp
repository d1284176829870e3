/*
 * Moves a value between 0 and 1 in frame-sized steps, each a one-shot timer on WUiClock. forward
 * and reverse enter run, which cancels the old timer and arms the first step; each step moves the
 * value, arms the next one or finishes, and then reports.
 */
#include "kit/ui/w_ui_animation.h"

#include <algorithm>
#include <cmath>

WUiAnimation::WUiAnimation(int durationMs, QObject* parent)
    : QObject(parent)
    , m_durationMs(durationMs)
{ }

WUiAnimation::~WUiAnimation()
{
    m_timer.cancel();
}

void WUiAnimation::setValue(double value)
{
    stop();
    m_value = std::clamp(value, 0.0, 1.0);
    emit ticked(m_value);
}

void WUiAnimation::forward()
{
    run(1);
}

void WUiAnimation::reverse()
{
    run(-1);
}

void WUiAnimation::stop()
{
    m_timer.cancel();
}

int WUiAnimation::nextStepMs() const
{
    // Whole frames, the last one cut short so that the run ends exactly at its duration.
    const double left = (m_direction > 0 ? 1 - m_value : m_value) * m_durationMs;
    // A 100 ms run takes six steps of 16 ms and a last one of 4. The 1e-6 keeps float noise such
    // as 4.0000001 from rounding up to 5.
    return std::clamp(int(std::ceil(left - 1e-6)), 1, kFrameMs);
}

void WUiAnimation::run(int direction)
{
    m_timer.cancel();
    m_direction = direction;
    // With nothing to run, both signals are emitted before forward or reverse returns.
    if ((direction > 0 && m_value >= 1) || (direction < 0 && m_value <= 0) || m_durationMs <= 0) {
        m_value = direction > 0 ? 1 : 0;
        emit ticked(m_value);
        emit completed(direction > 0);
        return;
    }
    schedule();
}

void WUiAnimation::schedule()
{
    const int ms = nextStepMs();
    m_timer = WUiClock::instance().singleShot(ms, this, [this, ms] { step(ms); });
}

void WUiAnimation::step(int ms)
{
    m_value = std::clamp(m_value + m_direction * double(ms) / m_durationMs, 0.0, 1.0);
    // Float sums land a hair short of the end.
    if (m_value > 1 - 1e-9)
        m_value = 1;
    if (m_value < 1e-9)
        m_value = 0;
    const bool done = m_direction > 0 ? m_value >= 1 : m_value <= 0;
    // Armed before ticked, so a slot that calls stop or setValue cancels the next frame.
    if (!done)
        schedule();
    emit ticked(m_value);
    if (done)
        emit completed(m_direction > 0);
}
