/*
 * Asks the kit's standard questions and turns the popped QVariant into a bool, an option or
 * nothing. Each question fills a view with actions that carry their results, shows it in a route
 * and waits for the route to close. showInfo and the styled confirm dialog use showDialog; the
 * action sheet and the OK/Cancel alert push routes of their own, because they need settings that
 * DialogOptions lacks. The questions are coroutines that take texts and options by value, so these
 * outlive the wait; `context` is a plain pointer and is used before it.
 */
#include "kit/ui/w_page_utils.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_dialog_look.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace {

// The navigator that will show `view`; without one the view is discarded and the failure passed on.
WNavigator& navigatorForView(QWidget* context, QWidget* view)
{
    // Call this before the view is given to a route. At that point nothing else owns the view, so
    // a failed lookup has to delete it here; inside a coroutine the rethrown error then ends up in
    // the task.
    try {
        return WNavigatorUtils::navigatorOf(context);
    } catch (...) {
        delete view;
        throw;
    }
}

QString standardLabel(QDialogButtonBox::StandardButton which)
{
    // A temporary button box supplies the label in the toolkit's own translation, so a
    // QApplication must exist. The box owns the button, which is why the text is copied out before
    // both go away.
    QDialogButtonBox box;
    QString text = box.addButton(which)->text();
    // Button texts mark their keyboard mnemonic with an ampersand: "&Cancel" becomes "Cancel".
    return text.remove(QLatin1Char('&'));
}

const WTextStyle kIosMessageStyle { .fontSize = 13 };

// `base` with the fields `other` sets replaced.
WTextStyle pageUtilsMerged(const WTextStyle& base, const std::optional<WTextStyle>& other)
{
    return other ? base.merge(*other) : base;
}

} // namespace

WPageUtils& WPageUtils::instance()
{
    static WPageUtils utils;
    return utils;
}

QString WPageUtils::toolkitOkLabel()
{
    return standardLabel(QDialogButtonBox::Ok);
}

QString WPageUtils::toolkitCancelLabel()
{
    return standardLabel(QDialogButtonBox::Cancel);
}

QCoro::Task<void> WPageUtils::showInfo(QWidget* context, QString message, QString title,
    std::optional<QString> buttonText, std::optional<WTextStyle> buttonTextStyle)
{
    // Read once and used for both the view and the barrier, so the two belong to the same mode.
    const WDialogLook look = WDialogLook::current();
    auto* view = new WIosAlertView(
        WIosAlertView::Content {
            .title = title,
            .titleStyle = WTextStyle { .fontSize = 17, .fontWeight = 600 },
            .message = message,
            .messageStyle = kIosMessageStyle,
            .actions = { WAlertAction {
                .label = buttonText.value_or(wTr(Msg::commonContinue)),
                .result = QStringLiteral("ok"),
                .style = pageUtilsMerged(WTextStyle { .fontSize = 17, .fontWeight = 600 }, buttonTextStyle),
                .isDefault = true,
            } },
        },
        look);
    // The task gets a name first, so the DialogOptions temporary is built outside the co_await
    // expression. Tapping beside the alert does not close it, and the value it closes with is
    // ignored.
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDialog(
        context, view, WNavigatorUtils::DialogOptions { .barrierColor = look.barrier, .barrierDismissible = false });
    co_await closed;
}

QCoro::Task<std::optional<WActionOption>> WPageUtils::showModalActionSheet(
    QWidget* context, std::vector<WActionOption> options, bool isDismissible, std::optional<QString> title)
{
    const WDialogLook look = WDialogLook::current();
    // Each action answers with its option's key, which is matched against `options` again after
    // the wait. The keys should therefore be distinct, since a repeated key leads to the first
    // option that has it.
    std::vector<WAlertAction> actions;
    for (const WActionOption& option : options) {
        actions.push_back(WAlertAction {
            .label = option.label,
            .result = option.key,
            .isDefault = false,
            .isDestructive = option.isDestructiveAction,
            .icon = option.icon,
        });
    }
    auto* view = new WActionSheetView(title, actions, wTr(Msg::commonCancel), look);
    // Looked up before the route exists, so that a failure leaves just the view to delete.
    WNavigator* navigator = &navigatorForView(context, view);
    auto* route = new WRoute(view,
        WRouteOptions {
            .kind = WRouteKind::sheet,
            .barrierColor = look.barrier,
            .barrierDismissible = isDismissible,
            // The sheet always has a Cancel button, which Escape presses, even where a tap beside it does nothing.
            .dismissOnEscape = true,
            .maxSheetWidth = view->sizeHint().width(),
        });
    QCoro::Task<std::optional<QVariant>> closed = navigator->push(route);
    const std::optional<QVariant> key = co_await closed;
    // A sheet closed without a value means that nothing was chosen, and is told apart here from a
    // real key.
    if (!key || !key->isValid())
        co_return std::nullopt;
    const QString chosen = key->toString();
    for (const WActionOption& option : options) {
        // The option is returned as a copy, because `options` lives in this coroutine's frame. A
        // key that matches no option falls through to nullopt.
        if (option.key == chosen)
            co_return WActionOption(option);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> WPageUtils::showCenterConfirmDialog(QWidget* context, WConfirmDialogOptions options)
{
    const QString description = options.description.value_or(wTr(Msg::commonDeleteConfirmDescription));
    const QString confirmText = options.confirmText.value_or(wTr(Msg::commonConfirm));
    const QString cancelText = options.cancelText.value_or(wTr(Msg::commonCancel));
    // The plain form is used when no style and neither show flag is set. What counts is that a
    // flag is set, not its value: showCancel = true equals the default below but still selects the
    // styled view.
    const bool plain = !options.titleTextStyle && !options.descriptionTextStyle && !options.confirmTextStyle
        && !options.cancelTextStyle && !options.showCancel && !options.showConfirm;
    if (plain) {
        // Named before it is awaited because of the options aggregate, as with the tasks of the
        // other dialogs. Note the argument order: the confirm text takes the place of the OK label
        // and the description that of the message.
        QCoro::Task<bool> alert
            = showOkCancelAlertDialog(context, confirmText, description, options.isDestructiveAction,
                WOkCancelAlertOptions {
                    .cancelText = cancelText,
                    .defaultType = options.defaultType,
                    .title = options.title,
                });
        const bool ok = co_await alert;
        co_return ok;
    }

    const WDialogLook look = WDialogLook::current();
    std::vector<WAlertAction> actions;
    // An unset flag counts as true, so hiding one button leaves the other in place.
    if (options.showCancel.value_or(true)) {
        const WDialogLook::Button cancel = look.cancelButton();
        actions.push_back(WAlertAction {
            .label = cancelText,
            .result = false,
            .style = pageUtilsMerged(
                WTextStyle { .fontSize = 17, .fontWeight = cancel.weight, .color = WColor(cancel.color.rgba()) },
                options.cancelTextStyle),
        });
    }
    if (options.showConfirm.value_or(true)) {
        const WDialogLook::Button confirm = look.confirmButton(options.isDestructiveAction);
        actions.push_back(WAlertAction {
            .label = confirmText,
            .result = true,
            .style = pageUtilsMerged(
                WTextStyle { .fontSize = 17, .fontWeight = confirm.weight, .color = WColor(confirm.color.rgba()) },
                options.confirmTextStyle),
            .isDestructive = options.isDestructiveAction,
        });
    }
    // A title style from the caller replaces this one whole, while the description and button
    // styles are merged over their defaults. A titleTextStyle that sets just a color therefore
    // brings along neither titleMedium nor the 14_sp size.
    WTextStyle titleStyle = myTextTheme().titleMedium;
    titleStyle.fontSize = 14_sp;
    auto* view = new WIosAlertView(
        WIosAlertView::Content {
            .title = options.title,
            .titleStyle = options.titleTextStyle.value_or(titleStyle),
            .message = description,
            .messageStyle = pageUtilsMerged(kIosMessageStyle, options.descriptionTextStyle),
            .actions = actions,
        },
        look);
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDialog(
        context, view, WNavigatorUtils::DialogOptions { .barrierColor = look.barrier, .barrierDismissible = false });
    const std::optional<QVariant> result = co_await closed;
    // The type is checked because toBool() converts: a QString "ok" would come out as true. No
    // result, another type and false all count as not confirmed.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

QCoro::Task<bool> WPageUtils::showOkCancelAlertDialog(QWidget* context, std::optional<QString> okLabel, QString message,
    bool isDestructiveAction, WOkCancelAlertOptions options)
{
    const WDialogLook look = WDialogLook::current();
    // The builder runs before the first wait, while the caller's `context` is still at hand.
    // Without a builder the view gets a null messageView next to the plain message.
    QWidget* messageView = options.descriptionBuilder ? options.descriptionBuilder(context, message) : nullptr;
    // An unset defaultType equals neither enum value, so in that case neither button is marked as
    // the default.
    auto* view = new WMacAlertView(
        WMacAlertView::Content {
            .title = options.title,
            .message = message,
            .messageView = messageView,
            .actions = {
                WAlertAction {
                    .label = options.cancelText.value_or(toolkitCancelLabel()),
                    .result = false,
                    .isDefault = options.defaultType == WDefaultActionType::cancel,
                },
                WAlertAction {
                    .label = okLabel.value_or(toolkitOkLabel()),
                    .result = true,
                    .isDefault = options.defaultType == WDefaultActionType::ok,
                    .isDestructive = isDestructiveAction,
                },
            },
        },
        look);
    // The route is built here instead of by showDialog, since Escape has to be switched on
    // explicitly while taps outside stay off.
    WNavigator* navigator = &navigatorForView(context, view);
    // Closing without a choice (Escape) counts as Cancel.
    auto* route = new WRoute(view,
        WRouteOptions {
            .kind = WRouteKind::dialog,
            .barrierColor = look.barrier,
            .barrierDismissible = false,
            .dismissOnEscape = true,
        });
    QCoro::Task<std::optional<QVariant>> closed = navigator->push(route);
    const std::optional<QVariant> result = co_await closed;
    // Escape leaves no bool true behind, so it gives the same false as the Cancel button.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}
