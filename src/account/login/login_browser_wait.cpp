/*
 * Keeps a cancellable overlay up while a sign-in runs in the browser. m_waiting is set by begin()
 * and cleared by Cancel or end(), so the destructor dismisses and cancels only a wait still open.
 */
#include "account/login/login_browser_wait.h"

#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"

#include <QCoreApplication>

LoginBrowserWait::LoginBrowserWait(std::function<void()> cancel)
    : m_cancel(std::move(cancel))
{ }

LoginBrowserWait::~LoginBrowserWait()
{
    if (!m_waiting)
        return;
    WLoadingUtils::dismiss();
    // Queued: the sign-in resumes on its cancellation, and must find its owner gone by then.
    if (m_cancel)
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_cancel, Qt::QueuedConnection);
}

void LoginBrowserWait::begin()
{
    m_waiting = true;
    WLoadingUtils::showCancellable({
        .title = wTr(Msg::loginWaitingForBrowser),
        .description = wTr(Msg::loginWaitingForBrowserDesc),
        .onCancel =
            [this] {
                // Cleared before the cancel callback, so that an end() reached through it finds
                // nothing left to dismiss.
                m_waiting = false;
                if (m_cancel)
                    m_cancel();
            },
        .cancelDelayMs = 0,
    });
}

void LoginBrowserWait::end()
{
    if (std::exchange(m_waiting, false))
        WLoadingUtils::dismiss();
}
