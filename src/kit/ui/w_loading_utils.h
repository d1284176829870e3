#pragma once

#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/async/w_stream.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/w_exception.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The handle a task run by WLoadingUtils::showAsync reads to learn that the user cancelled.
class WAsyncLoadingContext {
public:
    bool cancelled = false;
    QString toString() const;
};

using WAsyncLoadingContextPtr = std::shared_ptr<WAsyncLoadingContext>;

struct WAsyncLoadingOptions {
    std::optional<QString> title {};
    std::optional<QString> description {};
    std::function<void()> onCancel {};
    std::optional<int> cancelDelayMs {};
    std::optional<WStream<double>> percent {};
    std::optional<bool> showPercent {};
};

namespace loadingdetail {
template <typename> struct TaskValue;
template <typename T> struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
} // namespace loadingdetail

// The one global overlay of the window: loading indicators, toasts, success and error messages,
// and cancellable waits around a task.
class WLoadingUtils {
public:
    static constexpr int kToastMs = 3500;
    static constexpr int kSuccessMs = 3000;
    static constexpr int kErrorMs = 5000;
    static constexpr int kAsyncLoadingCancelDelayMs = 5000;
    static constexpr int kAsyncLoadingWithDelayCancelDelayMs = 3500;
    static constexpr int kDetailsDelayMs = 7000;

    // Wraps the application's root view (once) and returns the wrapper that carries the overlay.
    using OverlayBuilder = std::function<QWidget*(QWidget* root)>;
    // Applies the default style and returns the overlay builder.
    static OverlayBuilder init();
    // After the next frame: radius 8, the four colours and the indicator view.
    static void updateStyle(QColor backgroundColor, std::function<QWidget*(QWidget* parent)> indicator,
        QColor indicatorColor, QColor progressColor, QColor textColor);
    // The style for the mode in force: light grey with black, or dark grey with white, and a
    // WLoading of radius 14 in the theme's text colour at 40 %.
    static void updateStyleForTheme();

    // A centred toast for `durationMs` (default 3.5 s); a tap closes it early; input passes.
    static void showToast(const QString& text, std::optional<int> durationMs = std::nullopt, bool dismissOnTap = true);
    // The kit's indicator, input blocked, until dismissed; `onTapDismissed` runs when a tap closed it.
    static void showLoading(bool dismissOnTap = false, std::optional<QString> text = std::nullopt,
        std::function<void()> onTapDismissed = {});
    // Like showLoading without text, over a black veil.
    static void showGlobalLoading(bool dismissOnTap = false);
    // Default text: the translation of "common.successfully". 3 s.
    static void showSuccess(std::optional<QString> text = std::nullopt);
    // 5 s.
    static void showError(const QString& text);
    using CustomBuilder = std::function<QWidget*(QWidget* parent, QColor indicatorColor, int indicatorSize)>;
    static void showCustom(CustomBuilder builder);
    static void showLoadingWithDetails(QWidget* pendingWidget = nullptr, bool showPending = false);
    // The cancellable overlay of showAsync without a task, until dismissed: its Cancel closes it,
    // then runs `options.onCancel`.
    static void showCancellable(WAsyncLoadingOptions options);
    static void dismiss();
    static bool isShowing();
    // Shows the indicator while `task` runs; a failure is shown as an error with its message.
    // Answers whether the task succeeded.
    static QCoro::Task<bool> runShowingError(QCoro::Task<void> task);

    // Runs `task` under the cancellable overlay. The result is the task's value or error; a
    // cancel fails it at once with the cancellation error (type "cancelled") while the task
    // runs on and its later value is dropped. The task's end dismisses whatever is shown then.
    template <typename F> static auto showAsync(F task, WAsyncLoadingOptions options = {})
    {
        using Result = std::invoke_result_t<F&, WAsyncLoadingContextPtr>;
        using T = typename loadingdetail::TaskValue<Result>::type;
        Completer<T> result;
        auto context = std::make_shared<WAsyncLoadingContext>();
        showAsyncOverlay(options, [result, context, onCancel = options.onCancel]() mutable {
            dismiss();
            context->cancelled = true;
            if (onCancel) {
                try {
                    onCancel();
                } catch (...) {
                    reportUncaughtError(std::current_exception(), QStringLiteral("WLoadingUtils.onCancel"));
                }
            }
            result.completeError(WException::createCancelException());
        });
        spawn(
            [task = std::move(task), context, result]() mutable -> QCoro::Task<void> {
                try {
                    Result running = task(context);
                    if constexpr (std::is_void_v<T>) {
                        co_await running;
                        dismiss();
                        result.complete();
                    } else {
                        T value = co_await running;
                        dismiss();
                        result.complete(std::move(value));
                    }
                } catch (...) {
                    result.completeError(std::current_exception());
                    dismiss();
                }
            },
            QStringLiteral("WLoadingUtils.showAsync"));
        return result.future();
    }

    template <typename F>
    static auto showAsyncLoading(F task, std::optional<QString> title = std::nullopt,
        std::optional<QString> description = std::nullopt, std::function<void()> onCancel = {},
        int cancelDelayMs = kAsyncLoadingCancelDelayMs)
    {
        return showAsync(std::move(task),
            WAsyncLoadingOptions {
                .title = std::move(title),
                .description = std::move(description),
                .onCancel = std::move(onCancel),
                .cancelDelayMs = cancelDelayMs,
            });
    }

    template <typename F> static auto showAsyncLoadingWithDelay(F task, std::function<void()> onCancel = {})
    {
        return showAsync(std::move(task),
            WAsyncLoadingOptions {
                .onCancel = std::move(onCancel), .cancelDelayMs = kAsyncLoadingWithDelayCancelDelayMs });
    }

    // With the hint that it may take a few minutes and the progress bar.
    template <typename F>
    static auto showAsyncUploading(
        F task, std::function<void()> onCancel, WStream<double> percent, std::optional<QString> title = std::nullopt)
    {
        return showAsync(std::move(task), uploadingOptions(std::move(onCancel), std::move(percent), std::move(title)));
    }

    // Titled "common.downloading_dots" (none when `title` is empty), with the progress bar.
    template <typename F>
    static auto showAsyncDownloading(F task, std::function<void()> onCancel, WStream<double> percent, QString title)
    {
        return showAsync(std::move(task), downloadingOptions(std::move(onCancel), std::move(percent), title));
    }

private:
    static void showAsyncOverlay(const WAsyncLoadingOptions& options, std::function<void()> cancel);
    static WAsyncLoadingOptions uploadingOptions(
        std::function<void()> onCancel, WStream<double> percent, std::optional<QString> title);
    static WAsyncLoadingOptions downloadingOptions(
        std::function<void()> onCancel, WStream<double> percent, const QString& title);
};
