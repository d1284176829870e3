#pragma once

#include "kit/models/w_action_option.h"
#include "kit/theme/w_text_style.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// Which button of the OK/Cancel alert is the default one.
enum class WDefaultActionType { ok, cancel };

struct WConfirmDialogOptions {
    std::optional<QString> title {};
    // Default: the translation of "common.delete_confirm_description".
    std::optional<QString> description {};
    // Default: the translation of "common.confirm".
    std::optional<QString> confirmText {};
    // Default: the translation of "common.cancel".
    std::optional<QString> cancelText {};
    bool isDestructiveAction = true;
    std::optional<WTextStyle> titleTextStyle {};
    std::optional<WTextStyle> descriptionTextStyle {};
    std::optional<WTextStyle> confirmTextStyle {};
    std::optional<WTextStyle> cancelTextStyle {};
    std::optional<bool> showCancel {};
    std::optional<bool> showConfirm {};
    std::optional<WDefaultActionType> defaultType {};
};

struct WOkCancelAlertOptions {
    // Default: the toolkit's localised Cancel label.
    std::optional<QString> cancelText {};
    std::optional<WDefaultActionType> defaultType {};
    // Builds the message view from the context and the message.
    std::function<QWidget*(QWidget* context, const QString& message)> descriptionBuilder {};
    std::optional<QString> title {};
};

// The kit's standard questions, each in the window's navigator, each answering what the user
// chose. Drawn in the fixed system-blue look (WDialogLook) of the current mode.
class WPageUtils {
public:
    static WPageUtils& instance();

    // One default button (default label: the translation of "common.continue").
    static QCoro::Task<void> showInfo(QWidget* context, QString message, QString title,
        std::optional<QString> buttonText = std::nullopt, std::optional<WTextStyle> buttonTextStyle = std::nullopt);
    // The chosen option (the first one with the chosen key), or none.
    static QCoro::Task<std::optional<WActionOption>> showModalActionSheet(QWidget* context,
        std::vector<WActionOption> options, bool isDismissible = true, std::optional<QString> title = std::nullopt);
    // True when confirmed.
    static QCoro::Task<bool> showCenterConfirmDialog(QWidget* context, WConfirmDialogOptions options = {});
    // True only for OK. GCC 12 destroys an aggregate temporary (such as the options) twice when
    // it is built inside a co_await expression: name the task before awaiting it when passing
    // options. The overload without options builds none, so awaiting it directly is safe.
    static QCoro::Task<bool> showOkCancelAlertDialog(QWidget* context, std::optional<QString> okLabel, QString message,
        bool isDestructiveAction, WOkCancelAlertOptions options);
    static QCoro::Task<bool> showOkCancelAlertDialog(
        QWidget* context, std::optional<QString> okLabel, QString message, bool isDestructiveAction)
    {
        return showOkCancelAlertDialog(context, std::move(okLabel), std::move(message), isDestructiveAction,
            WOkCancelAlertOptions {});
    }

    // The toolkit's own localised labels.
    static QString toolkitOkLabel();
    static QString toolkitCancelLabel();

private:
    WPageUtils() = default;
};
