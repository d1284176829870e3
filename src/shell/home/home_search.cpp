/*
 * Runs typed text through one restartable timer: "a" then "ab" within the pause reports just "ab",
 * and submitting cancels the timer before it reports.
 */
#include "shell/home/home_search.h"

#include "shell/home/home_timings.h"

HomeSearch::HomeSearch(QObject* parent)
    : QObject(parent)
{ }

void HomeSearch::change(const QString& text)
{
    m_debounce.cancel();
    m_debounce = WUiClock::instance().singleShot(
        HomeTimings::current().searchDebounceMs, this, [this, text] { emit applied(text); });
}

void HomeSearch::submit(const QString& text)
{
    m_debounce.cancel();
    emit applied(text);
}

void HomeSearch::cancel() { m_debounce.cancel(); }
