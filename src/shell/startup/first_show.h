#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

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

    // A show will be asked for once the interface is built: work meant for after the first frame
    // waits for it from now on.
    void expect() { m_expected = true; }
    // Runs `show` once: at once when nothing holds the show, else when the last hold is released
    // or the limit has passed.
    void whenReady(std::function<void()> show);
    bool isShown() const { return m_shown; }
    // How many pieces of work wait for the first frame.
    qsizetype waitingForFrame() const { return m_afterFrame.size(); }

    // Runs `work` (unless `context` is gone by then) once the window has drawn its first frame:
    // work the first screen does not need waits for it, and the pieces then run one per event-loop
    // turn in the order given. Without a show asked for (a page outside the app's window), or once
    // the first frame is drawn, it runs on the next event-loop turn.
    void afterFirstFrame(QObject* context, std::function<void()> work);

    // Tests: no holds, nothing asked for, not shown.
    void resetForTests();

private:
    FirstShow() = default;
    void showNow();
    void runAfterFrame();
    void runNextAfterFrame();

    QList<QObject*> m_holders;
    std::function<void()> m_show;
    WUiTimer m_limit;
    WUiTimer m_frameLimit;
    bool m_expected = false;
    bool m_shown = false;
    bool m_framed = false;
    // Tells a frame callback of an earlier start (tests) from this one's.
    quint64 m_generation = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_afterFrame;
};
