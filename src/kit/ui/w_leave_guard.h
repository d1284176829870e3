#pragma once

#include <QWidget>

#include <qcorotask.h>

#include <functional>

// A page or sheet that may hold work not yet saved. Every way a user leaves it (its back arrow,
// Escape, the mouse's Back button, a tap beside a sheet, a sheet dragged down, the sidebar taking
// the window elsewhere) asks it first and leaves only when it agrees. Closing it from code (after
// a save) does not ask.
class WLeaveGuard {
public:
    virtual ~WLeaveGuard() = default;
    // Whether the view may go now; it may ask the user, and may close itself instead (then false).
    virtual QCoro::Task<bool> canLeave() = 0;

    // The guard `view` lies in: itself or its nearest ancestor that is one; nullptr when none.
    static WLeaveGuard* of(const QWidget* view);
    // Runs `leave` at once when `view` lies in no guard, else once its guard agrees. A second try
    // while the guard still asks is ignored.
    static void leaveWhenAllowed(const QWidget* view, std::function<void()> leave);
    // Whether `view`'s guard is asking now.
    static bool isAsking(const QWidget* view);
};
