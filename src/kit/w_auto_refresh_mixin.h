#pragma once

#include "kit/w_timer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

// Makes a view refresh itself at a fixed interval while it is shown (displays of elapsed time).
// The timer starts once the view's first frame is drawn and ends with the view.
class WAutoRefreshMixin : public QObject {
public:
    // `refresh` defaults to repainting the view.
    WAutoRefreshMixin(QWidget* view, std::chrono::milliseconds interval, std::function<void()> refresh = {});

    bool isStarted() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initTimer();
    void tick();

    QPointer<QWidget> m_view;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_refresh;
    WTimer m_timer;
    bool m_scheduled = false;
};
