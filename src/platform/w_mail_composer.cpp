/*
 * Refuses every mail; the co_return makes compose a coroutine, so the error surfaces at co_await.
 */
#include "platform/w_mail_composer.h"

#include "platform/w_platform_error.h"

QCoro::Task<void> WUnavailableMailComposer::compose(WMail)
{
    throw WPlatformError(QStringLiteral("not_available"), QStringLiteral("No mail composer is available"));
    co_return;
}
