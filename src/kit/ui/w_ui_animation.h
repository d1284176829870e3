#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QObject>

// A value running between 0 and 1 over a duration, one step per frame on the kit's clock, so
// tests move it on with WUiClock::advance instead of waiting.
class WUiAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    explicit WUiAnimation(int durationMs, QObject* parent = nullptr);
    ~WUiAnimation() override;

    int duration() const { return m_durationMs; }
    void setDuration(int ms) { m_durationMs = ms; }
    // Linear progress, 0 to 1.
    double value() const { return m_value; }
    // Jumps to `value` and stops.
    void setValue(double value);
    // Runs to 1 (forward) or to 0 (reverse) from where it is.
    void forward();
    void reverse();
    void stop();
    bool isAnimating() const { return m_timer.isActive(); }
    bool isForward() const { return m_direction > 0; }

signals:
    void ticked(double value);
    // The run reached its end: 1 after forward, 0 after reverse.
    void completed(bool forward);

private:
    void run(int direction);
    int nextStepMs() const;
    void schedule();
    void step(int ms);

    int m_durationMs;
    double m_value = 0;
    int m_direction = 1;
    WUiTimer m_timer;
};
