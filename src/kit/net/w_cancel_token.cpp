/*
 * Marks a token cancelled once; the reason is stored before finish sets the flag and emits, so
 * connected slots can read both.
 */
#include "kit/net/w_cancel_token.h"

void WCancelToken::cancel()
{
    if (!m_cancelled)
        finish();
}

void WCancelToken::cancel(const WException& reason)
{
    if (m_cancelled)
        return;
    m_reason = reason;
    finish();
}

void WCancelToken::cancel(const QString& reasonText)
{
    if (m_cancelled)
        return;
    m_reasonText = reasonText;
    finish();
}

void WCancelToken::finish()
{
    m_cancelled = true;
    emit cancelled();
}
