/*
 * Builds the sheet where the user confirms a phone number with an SMS code, and runs its two
 * requests. The first showing sends a code through handleSendCode, which the resend link calls
 * again; the button and the Enter key both lead to handleSubmit. A successful check hands the
 * result to PhoneCallProvider and then calls the opener's callback. Both requests run as
 * coroutines that may outlive the sheet, so they work on local copies and check a QPointer before
 * they touch it again.
 */
#include "recording/phone/phone_call_verification_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/external/phone_call_apis.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "recording/phone/phone_call_errors.h"
#include "recording/phone/phone_call_provider.h"
#include "recording/phone/us_phone_text_field.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace {

int verifySheetPx(double value)
{
    // Layouts take whole pixels, and the scaled sizes are fractions: 12.6 becomes 13, where a
    // plain cast would cut it to 12.
    return int(std::lround(value));
}

const WLogger& verifySheetLogger()
{
    static const WLogger logger(QStringLiteral("PhoneCallVerificationSheet"));
    return logger;
}

// A titled part of the sheet: the title in the large highlighted title style above its view.
QWidget* verifySection(const QString& title, QWidget* child)
{
    // The views are made without a parent; adding them to the layout gives them to the section,
    // which then deletes them.
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(verifySheetPx(10_h));
    auto* heading = new WText(title, { .style = myTextTheme().titleLargeHighlight() });
    heading->setObjectName(QStringLiteral("sectionTitle"));
    column->addWidget(heading);
    column->addWidget(child);
    return section;
}

QString verifyLinkHtml(const QString& text, const WColor& color)
{
    // The href is no address: it only makes the label emit linkActivated, whose handler ignores
    // the value. The text is escaped so that a "&" or "<" in a translation is not read as markup.
    // Passing both values to one arg call keeps a "%1" inside the text from being replaced.
    return QStringLiteral("<a href=\"resend\" style=\"color:%1; text-decoration: underline;\">%2</a>")
        .arg(color.toQColor().name(QColor::HexArgb), text.toHtmlEscaped());
}

} // namespace

const QString& PhoneCallVerificationSheet::lastSendingKey()
{
    // Built once and kept until the program ends, so the returned reference stays valid.
    static const QString key = QStringLiteral("phone_sms");
    return key;
}

// The time of the last sending comes from storage, so the wait carries over from an earlier sheet.
// With nothing stored it is 0, which lies far more than a minute back and lets the first code go
// out.
PhoneCallVerificationSheet::PhoneCallVerificationSheet(QString phone, std::function<void()> onVerified, QWidget* parent)
    : QWidget(parent)
    , m_phone(std::move(phone))
    , m_onVerified(std::move(onVerified))
    , m_lastSentMs(WStorageUtils::getInt(lastSendingKey()).value_or(0))
{
    setObjectName(QStringLiteral("PhoneCallVerificationSheet"));
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();

    // Read-only because the requests use m_phone, not the field's text; an edit here would show a
    // number other than the one being verified.
    m_phoneField = new UsPhoneTextField({ .initialValue = m_phone, .readOnly = true });
    // The field takes ownership of the effect in setGraphicsEffect.
    auto* faded = new QGraphicsOpacityEffect(m_phoneField);
    faded->setOpacity(0.4);
    m_phoneField->setGraphicsEffect(faded);

    auto* codeBox = new QWidget;
    auto* codeColumn = new QVBoxLayout(codeBox);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(verifySheetPx(8_h));
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("verificationCode"));
    m_code->setPlaceholderText(wTr(Msg::sheetPhoneCallVerificationCode));
    // This only advises input methods which keyboard to show. It does not filter what is typed, so
    // handleSubmit may receive any text.
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setFont(texts.titleMedium.toFont());
    m_code->setMinimumHeight(verifySheetPx(48_h));
    // Each arg call fills the lowest markers still open: the three colours take %1 to %3, then the
    // radius %4 and the padding %5. The order of the calls must follow the numbering.
    m_code->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                       " padding: 0 %5px; }")
            .arg(colors.neutral9.toQColor().name(QColor::HexArgb), colors.text.toQColor().name(QColor::HexArgb),
                colors.divider.toQColor().name(QColor::HexArgb))
            .arg(verifySheetPx(12_r))
            .arg(verifySheetPx(16_w)));
    // The style sheet sets no placeholder colour, so it goes through the palette, which has to be
    // copied, changed and set again.
    QPalette palette = m_code->palette();
    palette.setColor(QPalette::PlaceholderText, colors.hintText.toQColor());
    m_code->setPalette(palette);
    // A slot cannot wait for a coroutine, so spawn starts it under a name; the button and the link
    // do the same.
    connect(m_code, &QLineEdit::returnPressed, this,
        [this] { spawn(handleSubmit(), QStringLiteral("PhoneCallVerificationSheet.submit")); });
    codeColumn->addWidget(m_code);
    auto* hint = new WText(wTr(Msg::sheetPhoneCallYouLlReceiveAnSmsCodeToVerifyYourNumber),
        { .style = texts.mainbodySmall.copyWith({ .color = colors.text.withOpacity(0.6) }) });
    hint->setObjectName(QStringLiteral("codeHint"));
    codeColumn->addWidget(hint);

    m_verify = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::sheetPhoneCallVerifyYourNumber), { .textAlign = WTextAlign::center }),
        .onTap = [this] { spawn(handleSubmit(), QStringLiteral("PhoneCallVerificationSheet.submit")); } });
    m_verify->setObjectName(QStringLiteral("verifyButton"));

    // The whole label is rich text, so the plain sentence before the link needs escaping as well.
    m_resend = new QLabel(wTr(Msg::sheetPhoneCallDidntReceiveTheSmsCode).toHtmlEscaped() + QStringLiteral(" ")
        + verifyLinkHtml(wTr(Msg::sheetPhoneCallTapToResend), colors.text));
    m_resend->setObjectName(QStringLiteral("resend"));
    m_resend->setTextFormat(Qt::RichText);
    m_resend->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_resend->setFont(texts.mainbodySmall.toFont());
    m_resend->setAlignment(Qt::AlignHCenter);
    // The palette dims only the sentence; the link keeps full strength through the colour in its
    // own markup.
    QPalette resendPalette = m_resend->palette();
    resendPalette.setColor(QPalette::WindowText, colors.text.withOpacity(0.6).toQColor());
    m_resend->setPalette(resendPalette);
    connect(m_resend, &QLabel::linkActivated, this,
        [this] { spawn(handleSendCode(), QStringLiteral("PhoneCallVerificationSheet.resend")); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(verifySheetPx(20_w), verifySheetPx(8_h), verifySheetPx(20_w), verifySheetPx(20_h));
    column->setSpacing(verifySheetPx(20_h));
    column->addWidget(verifySection(wTr(Msg::sheetPhoneCallPhoneNumber), m_phoneField));
    column->addWidget(verifySection(wTr(Msg::sheetPhoneCallVerificationCode), codeBox));
    // Takes up the spare height, so the button and the resend line stay at the foot.
    column->addStretch(1);
    column->addWidget(m_verify);
    column->addWidget(m_resend);
    // No on-screen keyboard here: the sheet's foot needs no lift.

    m_sheet = new CommonSheet({ .child = body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
}

void PhoneCallVerificationSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, for example after being hidden. The
    // flag limits the focus and the automatic sending to the first time.
    if (m_opened)
        return;
    m_opened = true;
    m_code->setFocus();
    spawn(handleSendCode(), QStringLiteral("PhoneCallVerificationSheet.open"));
}

QCoro::Task<void> PhoneCallVerificationSheet::handleSendCode()
{
    QPointer<PhoneCallVerificationSheet> self(this);
    // With the last code sent at 100000, a try at 159999 is 59999 ms later and is refused; at
    // 160000 it passes. Opening a new sheet within the minute therefore shows this toast and sends
    // nothing.
    if (WDayUtils::now() - m_lastSentMs < kResendMs) {
        WLoadingUtils::showToast(wTr(Msg::sheetPhoneCallYouVeRequestedCodesTooFrequentlyTryAgainIn1Minute));
        co_return;
    }
    // The lambda captures this copy instead of the sheet, which may be closed while the request
    // runs.
    const QString phone = m_phone;
    // One token is shared by the request and the loading view's cancel callback, so cancelling
    // there reaches the request.
    const WCancelTokenPtr token = WCancelToken::create();
    try {
        QCoro::Task<void> sending = WLoadingUtils::showAsyncLoadingWithDelay(
            [phone, token](
                WAsyncLoadingContextPtr) { return PhoneCallApis::instance().sendVerificationCode(phone, token); },
            [token] { token->cancel(); });
        co_await sending;
    } catch (...) {
        // Turns whatever was thrown into one type with a message to show. The last sending time is
        // not touched on this path, so the user may try again at once.
        const WException error = WException::from(std::current_exception());
        verifySheetLogger().warning(QStringLiteral("sendVerificationCode error: ") + error.toString());
        WLoadingUtils::showToast(error.message);
        // The number cannot be edited here, so after this error the sheet is of no more use and
        // closes. Other errors leave it open for another try.
        if (self && PhoneCallErrors::isInvalidPhoneNumber(error))
            WNavigatorUtils::safePop(self);
        co_return;
    }
    // Taken after the request has succeeded, so the minute runs from the sending and not from the
    // tap. One value serves both the member and the storage.
    const qint64 now = WDayUtils::now();
    if (self)
        self->m_lastSentMs = now;
    // Written even when the sheet has been closed meanwhile, so that the next sheet still keeps
    // the wait.
    spawn(WStorageUtils::putInt(lastSendingKey(), now), QStringLiteral("PhoneCallVerificationSheet.lastSending"));
    WLoadingUtils::showToast(wTr(Msg::sheetPhoneCallVerificationCodeSentToYourPhoneNumber));
}

QCoro::Task<void> PhoneCallVerificationSheet::handleSubmit()
{
    QPointer<PhoneCallVerificationSheet> self(this);
    // Blanks around a pasted code are dropped, so " 1234 " is checked as "1234", and a field of
    // blanks counts as empty and causes no request.
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::sheetPhoneCallPleaseEnterTheVerificationCode));
        co_return;
    }
    const QString phone = m_phone;
    const WCancelTokenPtr token = WCancelToken::create();
    // Declared outside the try block because the result is used after it.
    PhoneCallModel verified;
    try {
        QCoro::Task<PhoneCallModel> checking = WLoadingUtils::showAsyncLoadingWithDelay(
            [phone, code, token](WAsyncLoadingContextPtr) {
                return PhoneCallApis::instance().checkVerificationCode(phone, code, token);
            },
            [token] { token->cancel(); });
        verified = co_await checking;
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        verifySheetLogger().warning(QStringLiteral("checkVerificationCode error: ") + error.toString());
        WLoadingUtils::showToast(error.message);
        // The sheet stays open with the typed code in place, so the user can correct it and submit
        // again.
        co_return;
    }
    // The provider is looked up only now, after the wait, and gets the number even if the sheet is
    // gone. It comes before the callback so that the callback already finds the number stored.
    if (PhoneCallProvider* provider = PhoneCallProvider::find())
        provider->setPhoneCall(std::move(verified));
    WLoadingUtils::showToast(wTr(Msg::sheetPhoneCallYourPhoneNumberHasBeenSuccessfullyVerified));
    // The sheet may have gone during the wait or in reaction to the provider's signal, and calling
    // an empty std::function would throw. The callback comes last, so it may close the sheet
    // without anything touching it afterwards.
    if (self && self->m_onVerified)
        self->m_onVerified();
}
