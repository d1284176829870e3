#include "kit/ui/w_ui_animation.h"

#include <algorithm>

WUiAnimation::WUiAnimation(int durationMs, QObject* parent)
    : QObject(parent)
    , m_durationMs(durationMs)
{
}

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

void WUiAnimation::run(int direction)
{
    m_timer.cancel();
    m_direction = direction;
    if ((direction > 0 && m_value >= 1) || (direction < 0 && m_value <= 0) || m_durationMs <= 0) {
        m_value = direction > 0 ? 1 : 0;
        emit ticked(m_value);
        emit completed(direction > 0);
        return;
    }
    m_timer = WUiClock::instance().singleShot(kFrameMs, this, [this] { step(); });
}

void WUiAnimation::step()
{
    m_value = std::clamp(m_value + m_direction * double(kFrameMs) / m_durationMs, 0.0, 1.0);
    const bool done = m_direction > 0 ? m_value >= 1 : m_value <= 0;
    if (!done)
        m_timer = WUiClock::instance().singleShot(kFrameMs, this, [this] { step(); });
    emit ticked(m_value);
    if (done)
        emit completed(m_direction > 0);
}
