/*
 * Default review flow: waits for the prompt to finish and drops its answer.
 */
#include "shell/services/account_services.h"

#include "shell/review/review_prompt.h"

QCoro::Task<void> AccountServices::showCustomizeReview(QWidget* context)
{
    QCoro::Task<QString> answered = ReviewPrompt::showCustomizeReview(context);
    co_await answered;
}
