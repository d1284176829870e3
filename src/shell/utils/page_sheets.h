#pragma once

#include "kit/models/w_option_item.h"
#include "kit/theme/w_text_style.h"
#include "kit/ui/page_utils_extension.h"

#include <QList>
#include <QMarginsF>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The named options of PageSheets::showCustomWarningDialog.
struct PageUtilsCustomWarningOptions {
    std::optional<QString> title {};
    std::optional<WTextStyle> descriptionTextStyle {};
    std::optional<WTextStyle> cancelTextStyle {};
    std::optional<WTextStyle> confirmTextStyle {};
};

// The page's dialogs and sheets that the shell adds beside the kit's loading operations
// (PageUtilsExtension): warnings, option lists and the wheel picker, built from the UI kit's sheets.
namespace PageSheets {
// Information alerts for chat asked while a source uploads or transcribes.
QCoro::Task<void> showUploadingWarningDialog(QWidget* context);
QCoro::Task<void> showTranscribeWarningDialog(QWidget* context);

using CustomWarningOptions = PageUtilsCustomWarningOptions;
// The centred confirmation dialog in the app's styles; true only when confirmed. Name the task
// before awaiting it when passing options (GCC 12 destroys an aggregate temporary of a
// co_await expression twice); the overload without options is safe to await directly.
QCoro::Task<bool> showCustomWarningDialog(QWidget* context, QString cancelText, QString confirmText, bool showCancel,
    QString description, CustomWarningOptions options);
inline QCoro::Task<bool> showCustomWarningDialog(
    QWidget* context, QString cancelText, QString confirmText, bool showCancel, QString description)
{
    return showCustomWarningDialog(context, std::move(cancelText), std::move(confirmText), showCancel,
        std::move(description), CustomWarningOptions {});
}
// The styles showCustomWarningDialog hands the dialog, after scaling.
struct CustomWarningStyles {
    std::optional<WTextStyle> description;
    std::optional<WTextStyle> cancel;
    std::optional<WTextStyle> confirm;
};
CustomWarningStyles resolveCustomWarningStyles(bool showCancel, const CustomWarningOptions& options);

// A single-choice page in the desktop sub-page dialog; choices reach `onChanged`.
QCoro::Task<void> showOptionsPage(QWidget* context, QList<WOptionItem> options,
    std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea = false);
// The options sheet: the id chosen and confirmed, or none when it was dismissed.
QCoro::Task<std::optional<QString>> showOptionsSheet(
    QWidget* context, QList<WOptionItem> options, QString selectedId, QString title, bool shrink = false);
// The wheel picker: the row the wheel stopped on; closed untouched, the preselected option;
// none for the empty row (with `addEmpty`) or an unmatched selection.
QCoro::Task<std::optional<WOptionItem>> showPicker(QWidget* context, QList<WOptionItem> options, bool addEmpty,
    std::optional<QString> selectedId, QString title, std::optional<double> height = std::nullopt,
    std::optional<QMarginsF> padding = std::nullopt);
// The id of the empty row showPicker puts first with `addEmpty`.
inline const QString kEmptyPickerId = QStringLiteral("__");
} // namespace PageSheets
