#pragma once

#include "kit/async/spawn.h"
#include "kit/async/w_stream.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>

// Runs an upload under the page's cancellable loading dialog ("common.uploading_dots"). A
// cancel closes the dialog and runs `onCancel`; the upload is still awaited and its failure,
// if any, passed on. The dialog is closed on the next tick after the upload ends.
class UploadUtils {
public:
    template <typename F>
    static auto upload(QWidget* context, F uploadAction, std::function<void()> onCancel, WStream<double> progress)
        -> std::invoke_result_t<F&>
    {
        using Task = std::invoke_result_t<F&>;
        auto open = std::make_shared<bool>(true);
        spawn(watch(PageUtilsExtension::showLoadingDialogCancelable(
                        context, std::move(onCancel), progress, wTr(Msg::commonUploadingDots)),
                  open),
            QStringLiteral("UploadUtils.upload"));
        return run<Task>(QPointer<QWidget>(context), std::move(uploadAction), open);
    }

private:
    static QCoro::Task<void> watch(QCoro::Task<void> dialog, std::shared_ptr<bool> open);
    static QCoro::Task<void> closeOnNextTick(QPointer<QWidget> context, std::shared_ptr<bool> open);

    template <typename Task, typename F>
    static Task run(QPointer<QWidget> context, F uploadAction, std::shared_ptr<bool> open)
    {
        std::exception_ptr failure;
        try {
            Task running = uploadAction();
            if constexpr (std::is_same_v<Task, QCoro::Task<void>>) {
                co_await running;
            } else {
                auto value = co_await running;
                QCoro::Task<void> closing = closeOnNextTick(context, open);
                co_await closing;
                co_return value;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        QCoro::Task<void> closing = closeOnNextTick(context, open);
        co_await closing;
        if (failure)
            std::rethrow_exception(failure);
    }
};
