/*
 * Opens warning dialogs, option lists and pickers, and hands their outcome back to the awaiting
 * caller. Most methods are thin coroutines over the page, navigator and account helpers. The
 * decisions made here are which text styles a custom warning gets and what a picker returns when
 * it closes with or without a choice. No state is kept between calls.
 */
#include "shell/utils/page_sheets.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_ui_language.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/services/account_services.h"
#include "ui_kit/sheets/option_sheets.h"

#include <memory>

namespace {

// Shared by the uploading and transcribing warnings so that their buttons look alike. What is not
// set here comes from the theme's semiBoldSystem style.
WTextStyle pageUtilsInfoButtonStyle()
{
    return myTextTheme().semiBoldSystem.copyWith(
        { .fontSize = 16_sp, .letterSpacing = -0.41, .color = WColor(0xFFEBA906) });
}

// Scales only a size that is set: 20 with a factor of 0.9 becomes 18. A missing style, or one
// without a font size, comes back unchanged because there is nothing to multiply.
std::optional<WTextStyle> pageUtilsScaled(std::optional<WTextStyle> style, double factor)
{
    if (style && style->fontSize)
        style->fontSize = *style->fontSize * factor;
    return style;
}

} // namespace

QCoro::Task<void> PageSheets::showUploadingWarningDialog(QWidget* context)
{
    QCoro::Task<void> shown = WPageUtils::showInfo(context, wTr(Msg::extensionsUtilsUploadingHintText),
        wTr(Msg::detailsSourceUploading), wTr(Msg::commonContinue), pageUtilsInfoButtonStyle());
    co_await shown;
}

QCoro::Task<void> PageSheets::showTranscribeWarningDialog(QWidget* context)
{
    QCoro::Task<void> shown
        = WPageUtils::showInfo(context, wTr(Msg::extensionsUtilsAiCannotChatOrTakeNotesWhileTranscribing),
            wTr(Msg::detailsSourceTranscribing), wTr(Msg::commonContinue), pageUtilsInfoButtonStyle());
    co_await shown;
}

// Styles given by the caller win, and the theme fills the gaps. In light mode all three end up
// set; in dark mode only the confirm style gets a default, so the description and cancel styles
// can stay empty and are passed to the dialog that way.
PageSheets::CustomWarningStyles PageSheets::resolveCustomWarningStyles(
    bool showCancel, const CustomWarningOptions& options)
{
    const WTextTheme& text = myTextTheme();
    const WColorTheme& colors = myColorTheme();
    CustomWarningStyles styles {
        .description = options.descriptionTextStyle,
        .cancel = options.cancelTextStyle,
        .confirm = options.confirmTextStyle,
    };
    if (isLightMode()) {
        if (!styles.description)
            styles.description
                = text.regularSystem.copyWith({ .fontSize = 12_sp, .letterSpacing = -0.58, .color = colors.text });
        if (!styles.cancel)
            styles.cancel
                = text.regularSystem.copyWith({ .fontSize = 15_sp, .letterSpacing = -0.41, .color = colors.text });
        if (!styles.confirm)
            styles.confirm
                = text.semiBoldSystem.copyWith({ .fontSize = 15_sp, .letterSpacing = -0.41, .color = colors.primary });
    } else if (!styles.confirm) {
        // The dark theme's system blue.
        styles.confirm = text.mediumSystem.copyWith({ .color = showCancel ? WColor(0xFF0A84FF) : colors.primary });
    }
    const double factor = WUiLanguage::isAlphaLanguage() ? 0.9 : 0.8;
    // The factor applies to the caller's own styles as well as to the defaults: a confirm size of
    // 20 comes out as 18 for an alpha language and 16 otherwise. The description keeps its size.
    styles.cancel = pageUtilsScaled(styles.cancel, factor);
    styles.confirm = pageUtilsScaled(styles.confirm, factor);
    return styles;
}

QCoro::Task<bool> PageSheets::showCustomWarningDialog(QWidget* context, QString cancelText, QString confirmText,
    bool showCancel, QString description, CustomWarningOptions options)
{
    const CustomWarningStyles styles = resolveCustomWarningStyles(showCancel, options);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(context,
        WConfirmDialogOptions {
            .title = options.title,
            .description = description,
            .confirmText = confirmText,
            .cancelText = cancelText,
            .descriptionTextStyle = styles.description,
            .confirmTextStyle = styles.confirm,
            .cancelTextStyle = styles.cancel,
            .showCancel = showCancel,
        });
    const bool confirmed = co_await asking;
    co_return confirmed;
}

QCoro::Task<void> PageSheets::showOptionsPage(QWidget* context, QList<WOptionItem> options,
    std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea)
{
    // The shared pointer is held by the coroutine, so the service stays alive until the awaited
    // call has finished, even if it is unregistered meanwhile.
    std::shared_ptr<AccountServices> account = Services::shared<AccountServices>();
    QCoro::Task<void> shown
        = account->showOptionsPage(context, std::move(options), std::move(onChanged), selectedId, title, safeArea);
    co_await shown;
}

QCoro::Task<std::optional<QString>> PageSheets::showOptionsSheet(
    QWidget* context, QList<WOptionItem> options, QString selectedId, QString title, bool shrink)
{
    auto* sheet = new OptionsSheet({ .shrink = shrink, .title = title, .selectedId = selectedId, .options = options });
    QCoro::Task<std::optional<QString>> chosen = NavigationUtilsExtension::showTModalBottomSheet<QString>(context, sheet);
    // The sheet's result is passed on as it is. Unlike showPicker(), an empty result is not
    // replaced by the current selection.
    co_return co_await chosen;
}

// The result comes from what the sheet reports through onChanged, not from the value it closes
// with. With options a and b and b selected, reporting a returns a, reporting the empty row
// returns none, and closing without a report returns b.
QCoro::Task<std::optional<WOptionItem>> PageSheets::showPicker(QWidget* context, QList<WOptionItem> options,
    bool addEmpty, std::optional<QString> selectedId, QString title, std::optional<double> height,
    std::optional<QMarginsF> padding)
{
    WOptionItem empty;
    empty.id = kEmptyPickerId;
    QList<WOptionItem> rows = options;
    if (addEmpty)
        rows.prepend(empty);
    // Shared by this coroutine and the sheet's callback, so it stays valid whichever of them ends
    // first. Each report overwrites the one before, so the last one counts, and an empty value
    // means that nothing was reported.
    auto reported = std::make_shared<std::optional<WOptionItem>>();
    auto* sheet = new PickerSheet({
        .title = title,
        .selectedId = selectedId,
        .onChanged = [reported](const WOptionItem& item) { *reported = item; },
        .height = height,
        .padding = padding,
        .rows = rows,
    });
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showModalBottomSheet(context, sheet);
    co_await closed;
    // Picking the empty row is a report too. It has to be answered here with none, or it would
    // fall through to the earlier selection below.
    if (*reported)
        co_return **reported == empty ? std::nullopt : *reported;
    // Searches the caller's options, not `rows`, so the added empty row is never returned as an
    // item. An id that matches no option gives none, and of several options with the same id the
    // first is returned.
    if (selectedId) {
        for (const WOptionItem& option : options) {
            if (option.id == *selectedId)
                co_return option;
        }
    }
    co_return std::nullopt;
}
