#pragma once

#include "kit/async/w_stream.h"
#include "kit/models/w_option_item.h"
#include "kit/ui/w_build_context_extension.h"

#include <QList>
#include <QMarginsF>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// The named options of PageUtilsExtension::showCustomWarningDialog.
struct PageUtilsCustomWarningOptions {
    std::optional<QString> title {};
    std::optional<WKitTextStyle> descriptionTextStyle {};
    std::optional<WKitTextStyle> cancelTextStyle {};
    std::optional<WKitTextStyle> confirmTextStyle {};
};

// The app's standard warnings, loading dialog, option lists and wheel picker, added to the kit's
// page service. Every operation takes a view of the calling page and opens in its window.
// The two loading operations are the kit's own; the others open the UI kit's sheets and are
// defined by the app shell (src/shell/utils/page_utils_extension.cpp), which links those views.
class PageUtilsExtension {
public:
    // The loading dialog over a black barrier at 0.4 that a tap outside does not close. Its
    // cancel button shows after `delay` and runs `onCancel`; the dialog closes only when
    // `onCancel` or the caller closes it. Completes when it closes.
    static QCoro::Task<void> showLoadingDialog(QWidget* context, std::optional<QString> description,
        std::function<void()> onCancel, QString title,
        std::chrono::milliseconds delay = std::chrono::milliseconds(10000),
        std::optional<WStream<double>> percent = std::nullopt);
    // The loading dialog titled `title` with the progress bar and a cancel button shown at once,
    // which closes the dialog first and then runs `cancel`.
    static QCoro::Task<void> showLoadingDialogCancelable(
        QWidget* context, std::function<void()> cancel, WStream<double> progress, QString title);

    // Information alerts for chat asked while a source uploads or transcribes.
    static QCoro::Task<void> showUploadingWarningDialog(QWidget* context);
    static QCoro::Task<void> showTranscribeWarningDialog(QWidget* context);

    using CustomWarningOptions = PageUtilsCustomWarningOptions;
    // The centred confirmation dialog in the app's styles; true only when confirmed. Name the task
    // before awaiting it when passing options (GCC 12 destroys an aggregate temporary of a
    // co_await expression twice); the overload without options is safe to await directly.
    static QCoro::Task<bool> showCustomWarningDialog(QWidget* context, QString cancelText, QString confirmText,
        bool showCancel, QString description, CustomWarningOptions options);
    static QCoro::Task<bool> showCustomWarningDialog(
        QWidget* context, QString cancelText, QString confirmText, bool showCancel, QString description)
    {
        return showCustomWarningDialog(context, std::move(cancelText), std::move(confirmText), showCancel,
            std::move(description), CustomWarningOptions {});
    }
    // The styles showCustomWarningDialog hands the dialog, after scaling.
    struct CustomWarningStyles {
        std::optional<WKitTextStyle> description;
        std::optional<WKitTextStyle> cancel;
        std::optional<WKitTextStyle> confirm;
    };
    static CustomWarningStyles resolveCustomWarningStyles(bool showCancel, const CustomWarningOptions& options);

    // A single-choice page in the desktop sub-page dialog; choices reach `onChanged`.
    static QCoro::Task<void> showOptionsPage(QWidget* context, QList<WOptionItem> options,
        std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea = false);
    // The options sheet: the id chosen and confirmed, or none when it was dismissed.
    static QCoro::Task<std::optional<QString>> showOptionsSheet(
        QWidget* context, QList<WOptionItem> options, QString selectedId, QString title, bool shrink = false);
    // The wheel picker: the row the wheel stopped on; closed untouched, the preselected option;
    // none for the empty row (with `addEmpty`) or an unmatched selection.
    static QCoro::Task<std::optional<WOptionItem>> showPicker(QWidget* context, QList<WOptionItem> options,
        bool addEmpty, std::optional<QString> selectedId, QString title, std::optional<double> height = std::nullopt,
        std::optional<QMarginsF> padding = std::nullopt);
    // The id of the empty row showPicker puts first with `addEmpty`.
    static inline const QString kEmptyPickerId = QStringLiteral("__");
};
