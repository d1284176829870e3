#pragma once

#include <QString>

#include <qcorotask.h>

class QWidget;

// The app's own review question.
class ReviewPrompt {
public:
    // Shows ReviewDialog over the sheet barrier, which a tap closes, and waits for it. The answer
    // is the dialog's ("confirm", "later", or "close" from its close control), or "dismiss" when it
    // was closed without one. It is reported as {"page": "review_dialog", "type": answer}; on
    // "confirm" the store's review page opens.
    static QCoro::Task<QString> showCustomizeReview(QWidget* context);
};
