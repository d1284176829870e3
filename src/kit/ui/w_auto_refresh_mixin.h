#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// Repaints a view at a fixed interval while it is shown, for displays of elapsed time. The
// ticks start one frame after the view starts and end with the mixin (give it the view as
// parent, so it ends with the view).
class WAutoRefreshMixin : public QObject {
    Q_OBJECT
public:
    WAutoRefreshMixin(QWidget* view, int intervalMs);
    ~WAutoRefreshMixin() override;

    bool isStarted() const { return m_started; }
    // Repaints asked for so far.
    int refreshCount() const { return m_refreshes; }

private:
    void initTimer();
    void schedule();

    QPointer<QWidget> m_view;
    int m_intervalMs;
    bool m_started = false;
    int m_refreshes = 0;
    WUiTimer m_timer;
};
