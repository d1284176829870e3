/*
 * Asks the user to agree to AI processing of their data and remembers the agreement. The
 * configuration first decides whether the question is due; if it is, the storage key is fixed for
 * the current user, the dialog is shown with the message widget built here, and an acceptance is
 * stored and reported. A false result means the dialog was not accepted, and the caller should
 * then not go on.
 */
#include "account/safety/data_safety_helper.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_style.h"
#include "kit/ui/w_dialog_look.h"
#include "kit/ui/w_page_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

// The key is worked out from the user's id and from whether a user holder exists, so a missing
// holder and a holder without a user are two different states. The other two user fields are left
// empty.
QString DataSafetyHelper::acceptanceKey()
{
    const WUserProvider* users = WUserProvider::find();
    ConfigUserState state;
    state.holderMounted = users != nullptr;
    if (users && users->user())
        state.user = ConfigUser { users->user()->id, std::nullopt, std::nullopt };
    return ConfigProviderExtension::dataSafetyAcceptanceKey(state);
}

// Has the signature the dialog's descriptionBuilder expects, which is why it takes a context it
// does not use. The widget is created without a parent, so whoever calls this has to take
// ownership of it.
QWidget* DataSafetyHelper::buildMessage(QWidget* context, const QString& message)
{
    Q_UNUSED(context);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("DataSafetyMessage"));
    auto* column = new QVBoxLayout(box);
    // The gap above the text is scaled with the screen and rounded to whole pixels.
    column->setContentsMargins(0, int(std::lround(WScreenUtil::instance().h(kMessageGap))), 0, 0);
    column->setSpacing(0);
    auto* label = new QLabel(message, box);
    label->setObjectName(QStringLiteral("message"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(WTextStyle { .fontSize = kMessageFontSize }.toFontOver(label->font()));
    // A copy: the new colour takes effect only when the palette is set back on the label.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, WDialogLook::current().title);
    label->setPalette(palette);
    column->addWidget(label);
    return box;
}

QCoro::Task<bool> DataSafetyHelper::showDataSafetyDialog(QWidget* context)
{
    const QPointer<QWidget> guard(context);
    // Kept in this frame: the check reads the configuration through it.
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    QCoro::Task<bool> deciding = config.showDataSafetyDialog();
    if (!co_await deciding || !guard)
        co_return true;

    // The answer belongs to the user the question was put to.
    const QString key = acceptanceKey();
    WOkCancelAlertOptions options;
    options.title = wTr(Msg::pageHomeAiProcessingConsentTitle);
    options.defaultType = WDefaultActionType::ok;
    options.descriptionBuilder = &DataSafetyHelper::buildMessage;
    QCoro::Task<bool> asking = WPageUtils::showOkCancelAlertDialog(
        guard, wTr(Msg::commonContinue), wTr(Msg::pageHomeAiProcessingConsentDescription), false, std::move(options));
    // A refusal stores and reports nothing, so no mark is left that would count as consent.
    if (!co_await asking)
        co_return false;

    try {
        QCoro::Task<bool> marking = WStorageUtils::putString(key, QStringLiteral("1"));
        // Storage can fail in two ways, by answering false or by throwing. Both are only logged,
        // and the result is still true.
        if (!co_await marking)
            WLogger(QStringLiteral("DataSafetyHelper")).warning(QStringLiteral("acceptance not stored"));
    } catch (...) {
        // The user agreed all the same; only the next question depends on the mark.
        WLogger(QStringLiteral("DataSafetyHelper"))
            .warning(QStringLiteral("acceptance not stored: ") + describeError(std::current_exception()));
    }
    // Sent without waiting, so a slow or failing report does not delay the answer.
    spawn(CommonApis::log({ { "type", "data_safety" }, { "payload", "accept" } }),
        QStringLiteral("DataSafetyHelper.log"));
    co_return true;
}
