#pragma once

#include <QtGlobal>

class QWidget;

// The review prompts that finished work may lead to: the first-review timer (one per process)
// and the counted prompts. The app's own review dialog is whatever AccountServices shows.
class ReviewUtilsExtension {
public:
    // Whether the first-review timer is pending.
    static bool isActive();
    // Unless "first_review" is stored, starts the first-review timer of "first_review_delay_ms";
    // a pending timer runs on unchanged. When it fires the system review prompt is asked for.
    static void setupReview();
    static void clearSetupReview();
    // The system's review prompt at once; "first_review" is stored.
    static void clearSetupAndReviewNow();
    static void showCustomizeReview(QWidget* context);

    // Counts one finished piece of work under "s_process_count" and chooses a prompt: with the
    // first-review timer pending, the system prompt after `pendingDelayMs`; else by the
    // configured counts, the system prompt or the app's dialog after `delayMs`.
    static void countAndReview(bool timerWasPending, qint64 pendingDelayMs, qint64 delayMs);
};
