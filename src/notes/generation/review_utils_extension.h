#pragma once

#include <QtGlobal>

class QWidget;

// The review prompts that finished work may lead to. The first-review timer belongs to the
// account subsystem, which has not landed: until then it is never pending, and the app's own
// review dialog is whatever AccountServices shows.
class ReviewUtilsExtension {
public:
    static bool isActive() { return false; }
    static void clearSetupReview() { }
    // The system's review prompt at once.
    static void clearSetupAndReviewNow();
    static void showCustomizeReview(QWidget* context);

    // Counts one finished piece of work under "s_process_count" and chooses a prompt: with the
    // first-review timer pending, the system prompt after `pendingDelayMs`; else by the
    // configured counts, the system prompt or the app's dialog after `delayMs`.
    static void countAndReview(bool timerWasPending, qint64 pendingDelayMs, qint64 delayMs);
};
