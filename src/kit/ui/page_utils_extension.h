#pragma once

#include "kit/async/w_stream.h"

#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// The app's standard warnings, loading dialog, option lists and wheel picker, added to the kit's
// page service. Every operation takes a view of the calling page and opens in its window.
// The two loading operations here are the kit's own; the app shell adds the others as PageSheets
// (shell/utils/page_sheets.h), which open the UI kit's sheets.
namespace PageUtilsExtension {
// The loading dialog over a black barrier at 0.4 that a tap outside does not close. Its
// cancel button shows after `delay` and runs `onCancel`; the dialog closes only when
// `onCancel` or the caller closes it. Completes when it closes.
QCoro::Task<void> showLoadingDialog(QWidget* context, std::optional<QString> description,
    std::function<void()> onCancel, QString title, std::chrono::milliseconds delay = std::chrono::milliseconds(10000),
    std::optional<WStream<double>> percent = std::nullopt);
// The loading dialog titled `title` with the progress bar and a cancel button shown at once,
// which closes the dialog first and then runs `cancel`.
QCoro::Task<void> showLoadingDialogCancelable(
    QWidget* context, std::function<void()> cancel, WStream<double> progress, QString title);
} // namespace PageUtilsExtension
