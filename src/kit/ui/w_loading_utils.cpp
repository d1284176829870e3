/*
 * Turns short calls for toasts, loading, results, custom views and cancellable waits into a
 * WOverlayRequest for the one WLoadingOverlay. Nothing is stored here: the request and the style
 * live in that singleton, so a late dismiss also closes an overlay that someone else has opened
 * since. Style changes are put off until after a frame, and the view builders read the style when
 * they run, not when they are made. showAsyncOverlay serves both showCancellable and the header's
 * showAsync, which differ in the cancel callback they hand in.
 */
#include "kit/ui/w_loading_utils.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"

QString WAsyncLoadingContext::toString() const
{
    return QStringLiteral("WAsyncLoadingContext{cancelled: %1}").arg(cancelled ? "true" : "false");
}

WLoadingUtils::OverlayBuilder WLoadingUtils::init()
{
    updateStyle(
        QColor::fromRgba(0xFFE9E9E9),
        [](QWidget* parent) -> QWidget* { return new WLoading(12, QColor(Qt::black), true, parent); }, Qt::black,
        Qt::black, Qt::black);
    // The host is built without a parent, so whoever calls the builder must place it in a window
    // or own it.
    return [](QWidget* root) -> QWidget* { return new WLoadingOverlayHost(root); };
}

void WLoadingUtils::updateStyle(QColor backgroundColor, std::function<QWidget*(QWidget* parent)> indicator,
    QColor indicatorColor, QColor progressColor, QColor textColor)
{
    // Everything is captured by value because the callback runs after this function has returned.
    // An overlay built before then still reads the previous style.
    WCoreUtils::addPostFrameCallback([=](qint64) {
        // The whole style is replaced: indicatorSize is not named here, so each update puts it
        // back to its default of 40.
        WLoadingOverlay::instance().setStyle(WLoadingStyle {
            .backgroundColor = backgroundColor,
            .indicatorColor = indicatorColor,
            .progressColor = progressColor,
            .textColor = textColor,
            .indicator = indicator,
            .radius = 8,
        });
    });
}

void WLoadingUtils::updateStyleForTheme()
{
    // The mode and the theme colour are read once and captured as values, so a later theme change
    // shows only after another call.
    const bool light = isLightMode();
    const QColor content = light ? QColor(Qt::black) : QColor(Qt::white);
    QColor indicator = myColorTheme().text.toQColor();
    // The 40 % applies to the WLoading alone; the style's indicatorColor, which custom views are
    // given, stays the opaque content colour.
    indicator.setAlphaF(0.4);
    updateStyle(
        QColor::fromRgba(light ? 0xFFE9E9E9 : 0xFF2C2C2E),
        [indicator](QWidget* parent) -> QWidget* { return new WLoading(14, indicator, true, parent); }, content,
        content, content);
}

// Only an absent duration falls back to kToastMs; a given 0 is passed on as 0.
void WLoadingUtils::showToast(const QString& text, std::optional<int> durationMs, bool dismissOnTap)
{
    // A tap closes a toast whatever the caller asked.
    Q_UNUSED(dismissOnTap)
    WLoadingOverlay::instance().show(WOverlayRequest {
        .kind = WOverlayRequest::Kind::toast,
        .text = text,
        .mask = WLoadingMask::none,
        .dismissOnTap = true,
        .durationMs = durationMs.value_or(kToastMs),
    });
}

void WLoadingUtils::showLoading(bool dismissOnTap, std::optional<QString> text, std::function<void()> onTapDismissed)
{
    // No duration is set, so each caller must reach dismiss on its failure paths too, or input
    // stays blocked when taps do not close the overlay.
    WLoadingOverlay::instance().show(WOverlayRequest {
        .kind = WOverlayRequest::Kind::loading,
        .text = std::move(text),
        .mask = WLoadingMask::clear,
        .dismissOnTap = dismissOnTap,
        .onTapDismissed = std::move(onTapDismissed),
    });
}

void WLoadingUtils::showGlobalLoading(bool dismissOnTap)
{
    // No tap callback is set, so a caller that allows taps is not told when one closes the veil.
    WLoadingOverlay::instance().show(WOverlayRequest {
        .kind = WOverlayRequest::Kind::loading,
        .mask = WLoadingMask::black,
        .dismissOnTap = dismissOnTap,
    });
}

void WLoadingUtils::showSuccess(std::optional<QString> text)
{
    // An empty text counts as given and is kept; only nullopt brings in the translated default.
    WLoadingOverlay::instance().show(WOverlayRequest {
        .kind = WOverlayRequest::Kind::success,
        .text = text.value_or(wTr(Msg::commonSuccessfully)),
        .mask = WLoadingMask::none,
        .dismissOnTap = true,
        .durationMs = kSuccessMs,
    });
}

void WLoadingUtils::showError(const QString& text)
{
    WLoadingOverlay::instance().show(WOverlayRequest {
        .kind = WOverlayRequest::Kind::error,
        .text = text,
        .mask = WLoadingMask::none,
        .dismissOnTap = true,
        .durationMs = kErrorMs,
    });
}

void WLoadingUtils::showCustom(CustomBuilder builder)
{
    // Neither a tap nor a timer closes this one: the built view must offer a way out, or the
    // caller must dismiss.
    WLoadingOverlay::instance().show(WOverlayRequest {
        .kind = WOverlayRequest::Kind::custom,
        .mask = WLoadingMask::clear,
        .dismissOnTap = false,
        .build = std::move(builder),
    });
}

void WLoadingUtils::showLoadingWithDetails(QWidget* pendingWidget, bool showPending)
{
    // The builder may run after the caller's widget has been destroyed; the QPointer then reads as
    // null instead of dangling.
    QPointer<QWidget> pending = pendingWidget;
    showCustom([pending, showPending](QWidget* parent, QColor color, int size) -> QWidget* {
        const WLoadingStyle& style = WLoadingOverlay::instance().style();
        QWidget* indicator = style.indicator ? style.indicator(parent) : nullptr;
        return new WLoadingWithDetails(
            WLoadingWithDetailsOptions {
                .indicator = indicator,
                .color = color,
                .size = double(size),
                .detailsDelayMs = kDetailsDelayMs,
                .title = QString(),
                .description = wTr(Msg::commonItMayTakeUpTo60Seconds),
                .pendingWidget = pending,
                .showPending = showPending,
            },
            parent);
    });
}

void WLoadingUtils::showCancellable(WAsyncLoadingOptions options)
{
    // The callback is moved out of the options and reached only through the wrapper below, which
    // adds the closing and the error handling.
    std::function<void()> onCancel = std::move(options.onCancel);
    showAsyncOverlay(options, [onCancel = std::move(onCancel)] {
        // Closing comes first so that onCancel may show an overlay of its own; dismissing
        // afterwards would close that one.
        dismiss();
        if (!onCancel)
            return;
        // Cancel is triggered from the UI, and an exception must not unwind through Qt's event
        // handling, so it is reported instead.
        try {
            onCancel();
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("WLoadingUtils.onCancel"));
        }
    });
}

void WLoadingUtils::dismiss()
{
    WLoadingOverlay::instance().dismiss();
}

bool WLoadingUtils::isShowing()
{
    return WLoadingOverlay::instance().isShowing();
}

void WLoadingUtils::showAsyncOverlay(const WAsyncLoadingOptions& options, std::function<void()> cancel)
{
    // The builder outlives this call, so it needs its own copy of the options rather than the
    // reference.
    WAsyncLoadingOptions copy = options;
    // An explicit showPercent wins; otherwise a percent stream switches it on. With a stream and
    // showPercent unset this is true, with a stream and showPercent false it is false.
    const bool showPercent = options.showPercent.value_or(options.percent.has_value());
    WLoadingOverlay::instance().show(WOverlayRequest {
        .kind = WOverlayRequest::Kind::custom,
        .mask = WLoadingMask::clear,
        .dismissOnTap = false,
        .build = [copy, showPercent, cancel](QWidget* parent, QColor indicatorColor, int) -> QWidget* {
            // The view gets `cancel`, not copy.onCancel, so the caller's callback runs only by way
            // of the wrapper. An invalid text colour is passed as nullopt.
            const WLoadingStyle& style = WLoadingOverlay::instance().style();
            return new WCustomLoading(
                WCustomLoadingOptions {
                    .title = copy.title,
                    .description = copy.description,
                    .showPercent = showPercent,
                    .cancelDelayMs = copy.cancelDelayMs,
                    .percent = copy.percent,
                    .onCancel = cancel,
                    .color = indicatorColor,
                    .textColor = style.textColor.isValid() ? std::optional<QColor>(style.textColor) : std::nullopt,
                },
                parent);
        },
    });
}

WAsyncLoadingOptions WLoadingUtils::uploadingOptions(
    std::function<void()> onCancel, WStream<double> percent, std::optional<QString> title)
{
    // An empty title is treated as no title.
    if (title && title->isEmpty())
        title.reset();
    return WAsyncLoadingOptions {
        .title = std::move(title),
        .description = wTr(Msg::commonItMayTakeAFewMinutesToGenerateHint),
        .onCancel = std::move(onCancel),
        .percent = std::move(percent),
        .showPercent = true,
    };
}

WAsyncLoadingOptions WLoadingUtils::downloadingOptions(
    std::function<void()> onCancel, WStream<double> percent, const QString& title)
{
    // The title only decides whether there is a heading: "a.pdf" gives the translated downloading
    // text, not the file name, and "" gives none.
    return WAsyncLoadingOptions {
        .title = title.isEmpty() ? std::nullopt : std::optional<QString>(wTr(Msg::commonDownloadingDots)),
        .onCancel = std::move(onCancel),
        .percent = std::move(percent),
        .showPercent = true,
    };
}

QCoro::Task<bool> WLoadingUtils::runShowingError(QCoro::Task<void> task)
{
    // Taps do not close this overlay, so the user cannot dismiss it while the task runs.
    showLoading(false);
    std::optional<QString> failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = WException::from(std::current_exception()).message;
    }
    // Both outcomes pass through here, and the loading overlay closes before the error opens. In
    // the other order this dismiss would close the error message at once.
    dismiss();
    if (failure)
        showError(*failure);
    // Success is the absence of a failure, not of a message: an exception with an empty message
    // still answers false.
    co_return !failure;
}
