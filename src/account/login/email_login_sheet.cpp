/*
 * Builds the e-mail sign-in form and runs its submission. The constructor wires Enter in the
 * password field and the sheet's button to the same handleSubmit(), which checks both fields,
 * signs in through the loading helper and then either hands the identity to m_onSuccess or turns
 * the failure into a toast or a verification prompt. The two links and that prompt get their URL
 * from getUrl(), which combines device data with the address as typed at that moment. After a
 * suspension handleSubmit() tests a QPointer before it touches the sheet again, since the sheet
 * may be gone by then.
 */
#include "account/login/email_login_sheet.h"

#include "account/firebase/firebase_utils.h"
#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "kit/w_logger.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace {

int sheetPx(double value)
{
    // Rounds to the nearest whole pixel, halves away from zero: 12.5 becomes 13, where a plain
    // cast would give 12.
    return int(std::lround(value));
}

QString sheetEncoded(const QString& value)
{
    // Percent-encoding yields pure ASCII, so the Latin-1 conversion loses nothing: "a b+c" becomes
    // "a%20b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A page that cannot be opened shows nothing.
QCoro::Task<void> emailSheetOpen(QString url)
{
    // The URL is a by-value parameter, so the coroutine owns its copy across the await, and the
    // handler can still log it. The exception ends here and callers see a normal return.
    try {
        co_await WLaunchUtils::launchUrl(url);
    } catch (...) {
        WLogger(QStringLiteral("EmailLoginSheet")).warning(QStringLiteral("cannot open ") + url);
    }
}

QString sheetLinkHtml(const QString& text, const WColor& color)
{
    // The "open" target is no address; it only makes the label emit linkActivated. The text is
    // escaped so that a translation holding "&" or "<" cannot turn into markup, and the
    // two-argument arg() substitutes in one pass, so a "%1" inside the text stays as it is.
    return QStringLiteral("<a href=\"open\" style=\"color:%1; text-decoration: underline;\">%2</a>")
        .arg(color.toQColor().name(QColor::HexArgb), text.toHtmlEscaped());
}

// The palette colour applies to text outside the anchor, while the anchor carries its own inline
// colour. The label has no parent yet; the caller puts it into a layout or a sheet.
QLabel* sheetLinkLabel(const QString& html, const WTextStyle& style, const WColor& color)
{
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.toQColor());
    label->setPalette(palette);
    return label;
}

} // namespace

EmailLoginSheet::EmailLoginSheet(std::function<void(WAuthData)> onSuccess, QWidget* parent)
    : QWidget(parent)
    , m_onSuccess(std::move(onSuccess))
{
    setObjectName(QStringLiteral("EmailLoginSheet"));
    const WColorTheme& colors = myColorTheme();
    // Captures by reference, which holds only because it is called inside this constructor and
    // never stored.
    const auto field = [&](const QString& name, const QString& placeholder, int maxLength) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        edit->setMaxLength(maxLength);
        edit->setFont(myTextTheme().mainbodyMedium.toFont());
        edit->setStyleSheet(TextEntrySheet::fieldStyle("QLineEdit"));
        edit->setMinimumHeight(sheetPx(44_h));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::PlaceholderText, colors.hintText.toQColor());
        edit->setPalette(palette);
        return edit;
    };
    m_email = field(QStringLiteral("email"), QStringLiteral("name@example.com"), kMaxEmailLength);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = field(QStringLiteral("password"), wTr(Msg::sheetEmailLoginPassword), kMaxPasswordLength);
    m_password->setEchoMode(QLineEdit::Password);
    // setStyleSheet() replaces what the helper has set, so the shared field style is repeated in
    // front of the password rule.
    m_password->setStyleSheet(
        TextEntrySheet::fieldStyle("QLineEdit") + QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Enter walks through the form: from the address to the password, and from there to the
    // submission.
    connect(m_email, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this,
        [this] { spawn(handleSubmit(), QStringLiteral("EmailLoginSheet.submit")); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(sheetPx(20_w), sheetPx(8_h), sheetPx(20_w), 0);
    column->setSpacing(sheetPx(12_h));
    column->addWidget(m_email);
    column->addWidget(m_password);
    m_forgot = sheetLinkLabel(sheetLinkHtml(wTr(Msg::sheetEmailLoginForgotPassword), colors.text.withOpacity(0.7)),
        myTextTheme().mainbodySmall, colors.text);
    m_forgot->setObjectName(QStringLiteral("forgotPassword"));
    connect(m_forgot, &QLabel::linkActivated, this, [this] { handleForgotPassword(); });
    column->addWidget(m_forgot, 0, Qt::AlignRight);
    column->addStretch(1);

    // One label holds two colours: the question takes the faded palette colour, the link its
    // full-strength inline one. Only the link part reacts to a click.
    m_signUp = sheetLinkLabel(wTr(Msg::sheetEmailLoginDontHaveAnAccount).toHtmlEscaped() + QStringLiteral(" ")
            + sheetLinkHtml(wTr(Msg::sheetEmailLoginSignUp), colors.text) + QStringLiteral(" "),
        myTextTheme().mainbodySmall, colors.text.withOpacity(0.6));
    m_signUp->setObjectName(QStringLiteral("signUp"));
    m_signUp->setAlignment(Qt::AlignHCenter);
    connect(m_signUp, &QLabel::linkActivated, this, [this] { handleSignUp(); });

    m_sheet = new ActionSheet({
        .title = wTr(Msg::sheetEmailLoginTitle),
        .child = body,
        .onTap = [this] { spawn(handleSubmit(), QStringLiteral("EmailLoginSheet.submit")); },
        .footer = m_signUp,
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    m_signUp->setContentsMargins(0, 0, 0, sheetPx(14_h));
}

EmailLoginSheet::UrlValues EmailLoginSheet::deviceValues()
{
    // Device data may be absent; code and region are then empty strings, and their placeholders
    // vanish from the URL instead of blocking it.
    const std::optional<WDeviceData>& device = WDeviceUtils::deviceData();
    return UrlValues {
        .lang = WLocaleUtils::instance().startLanguageCode(),
        .platform = QStringLiteral("mac"),
        .deviceCode = device ? device->deviceCode : QString(),
        .region = device ? device->country : QString(),
    };
}

QString EmailLoginSheet::fillUrl(const QString& urlTemplate, const UrlValues& values, const QString& email)
{
    // Encoding also covers "{" and "}", so a value filled in early can never be taken for a later
    // placeholder. With lang "en", region "US" and the address " a b ", the template
    // "p?l={lang}&r={region}" becomes "p?l=en&r=US&email=a%20b".
    QString url = urlTemplate;
    url.replace(QLatin1String("{lang}"), sheetEncoded(values.lang));
    url.replace(QLatin1String("{platform}"), sheetEncoded(values.platform));
    url.replace(QLatin1String("{device_code}"), sheetEncoded(values.deviceCode));
    url.replace(QLatin1String("{region}"), sheetEncoded(values.region));
    if (!email.trimmed().isEmpty()) {
        const QString address = sheetEncoded(email.trimmed());
        if (url.contains(QLatin1String("{email}")))
            url.replace(QLatin1String("{email}"), address);
        else
            url += QStringLiteral("&email=") + address;
    }
    return url;
}

QString EmailLoginSheet::getUrl(const QString& urlTemplate) const
{
    // Reads the address field on each call, so a link carries what is typed when it is clicked.
    return fillUrl(urlTemplate, deviceValues(), m_email->text());
}

void EmailLoginSheet::handleForgotPassword()
{
    // A link handler cannot await, so the coroutine is spawned. The URL is built before it starts,
    // which leaves the task independent of the sheet.
    spawn(emailSheetOpen(getUrl(ConfigProviderExtension::inForce().forgotPasswordUrl())),
        QStringLiteral("EmailLoginSheet.forgot"));
}

void EmailLoginSheet::handleSignUp()
{
    spawn(emailSheetOpen(getUrl(ConfigProviderExtension::inForce().signUpUrl())),
        QStringLiteral("EmailLoginSheet.signUp"));
}

QCoro::Task<void> EmailLoginSheet::handleSubmit()
{
    // The fields are copied into locals before the first await; afterwards the sheet may have been
    // destroyed, and this pointer is how the coroutine finds out.
    QPointer<EmailLoginSheet> self(this);
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    // Without focus the password field no longer answers a further Enter with another submission.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    if (email.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::messageInvalidEmail));
        co_return;
    }
    if (password.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::messageWrongPassword));
        co_return;
    }
    // A catch handler may not contain co_await, yet one failure has to ask a question. The
    // exception is therefore carried out of the handler as a value, and after the try block one of
    // these two is set.
    std::optional<IdentityAccount> account;
    std::optional<WException> failure;
    try {
        // The lambda copies both credentials, so the request does not depend on the sheet's fields
        // staying alive.
        QCoro::Task<IdentityAccount> signingIn
            = WLoadingUtils::showAsyncLoadingWithDelay([email, password](WAsyncLoadingContextPtr) {
                  return FirebaseUtils::instance().signInWithEmailAndPassword(email, password);
              });
        account = co_await signingIn;
    } catch (...) {
        failure = WException::from(std::current_exception());
    }
    // The callback is a member, so a sheet that is gone means the account goes no further.
    if (account) {
        if (!self)
            co_return;
        WAuthData authData;
        // The address reported by the service wins; the typed one fills in when it is empty. The
        // uid is lowercased, "AbC1" becoming "abc1", so code comparing it must expect that form.
        authData.email = account->email.isEmpty() ? email : account->email;
        authData.uid = account->localId.toLower();
        authData.idToken = account->idToken;
        // The sheet stays open: a successful sign-in replaces every page.
        if (m_onSuccess)
            m_onSuccess(authData);
        co_return;
    }
    // Uses only locals, so the failure is logged even when the sheet has gone. The toasts below do
    // not need the sheet either; only the verification prompt does.
    WLogger(QStringLiteral("EmailLoginSheet")).warning(failure->type + QStringLiteral(": ") + failure->message);
    if (failure->type == QLatin1String("email-not-verified")) {
        if (!self)
            co_return;
        // Named before it is awaited: the options are no temporary of the co_await.
        WConfirmDialogOptions options;
        options.title = wTr(Msg::messageEmailNotVerified);
        options.description = wTr(Msg::sheetEmailLoginAreYouSureYouWantToVerifyEmail);
        options.isDestructiveAction = false;
        // Verifying is the way on: the highlighted default, as the app's other confirmations.
        options.defaultType = WDefaultActionType::ok;
        QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(self, options);
        // The user may take any time to answer, so the sheet is tested again before its address
        // field is read for the verification URL.
        const bool verify = co_await asking;
        if (verify && self)
            co_await emailSheetOpen(self->getUrl(ConfigProviderExtension::inForce().verifyEmailUrl()));
    } else if (failure->type == QLatin1String("invalid-credential")) {
        WLoadingUtils::showToast(wTr(Msg::messageWrongPassword));
    } else {
        WLoadingUtils::showToast(failure->message);
    }
}
