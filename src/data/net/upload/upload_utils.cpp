#include "data/net/upload/upload_utils.h"

#include "kit/ui/w_core_utils.h"

QCoro::Task<void> UploadUtils::watch(QCoro::Task<void> dialog, std::shared_ptr<bool> open)
{
    try {
        co_await dialog;
    } catch (...) {
        // No dialog could be shown (no navigator): the upload runs without one.
    }
    *open = false;
}

QCoro::Task<void> UploadUtils::closeOnNextTick(QPointer<QWidget> context, std::shared_ptr<bool> open)
{
    QCoro::Task<void> tick = WCoreUtils::nextTick({});
    co_await tick;
    if (*open) {
        *open = false;
        if (context)
            WNavigatorUtils::safePop(context);
    }
}
