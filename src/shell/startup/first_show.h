#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QList>
#include <QObject>

#include <functional>

// When the host may first show its window. The root's first page holds the show while it loads
// what its first frame shows (the home page's library); the show follows once every hold is
// released, and at the latest kHoldLimitMs after it was asked for, so a slow server never keeps
// the window hidden for long. Holds taken once the window is shown change nothing.
class FirstShow : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kHoldLimitMs = 1000;

    static FirstShow& instance();

    // `holder` is not finished yet; its destruction releases the hold.
    void hold(QObject* holder);
    void release(QObject* holder);
    bool isHeld() const { return !m_holders.isEmpty(); }

    // Runs `show` once: at once when nothing holds the show, else when the last hold is released
    // or the limit has passed.
    void whenReady(std::function<void()> show);
    bool isShown() const { return m_shown; }

    // Tests: no holds, nothing asked for, not shown.
    void resetForTests();

private:
    FirstShow() = default;
    void showNow();

    QList<QObject*> m_holders;
    std::function<void()> m_show;
    WUiTimer m_limit;
    bool m_shown = false;
};
