/*
 * Lets the user verify their own number and then start recorded calls from it. rebuild() picks one
 * of two layouts by whether the provider has a phoneCall, and runs again on the provider's changed
 * signal. The fields write each edit to m_ownNumber or m_calleeNumber, so the text survives when
 * the widgets are replaced. Button and link handlers are coroutines started with spawn(); those
 * that need the page after a wait check a QPointer first. A started call is handed to the provider
 * and then shown in a CallPage.
 */
#include "recording/phone/phone_call_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/external/phone_call_apis.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "platform/w_platform_services.h"
#include "recording/phone/call_page.h"
#include "recording/phone/phone_badge.h"
#include "recording/phone/phone_call_errors.h"
#include "recording/phone/phone_call_provider.h"
#include "recording/phone/phone_call_verification_sheet.h"
#include "recording/phone/us_phone_text_field.h"
#include "shell/layout/page_layout.h"
#include "shell/services/account_services.h"
#include "shell/services/services.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds a scaled size to the whole pixels that layouts take, halves away from zero: 16.5 gives
// 17.
int phonePagePx(double value)
{
    return int(std::lround(value));
}

const WLogger& phonePageLogger()
{
    static const WLogger logger(QStringLiteral("PhoneCallPage"));
    return logger;
}

// The note is split around its link. This part ends with a space and the second part starts with
// one, so the linked word stands apart from both.
const QString& phonePageNoteStart()
{
    static const QString text
        = QStringLiteral("Please note that many jurisdictions require notice and consent from call "
                         "participants before recording. We offer options ");
    return text;
}

const QString& phonePageNoteEnd()
{
    static const QString text
        = QStringLiteral(" to help you manage recordings while keeping you fully responsible for compliance.");
    return text;
}

QString phonePageLink(const QString& href, const QString& text, const WColor& color)
{
    // HexArgb writes the colour as #AARRGGBB, which keeps the opacity of a faded link. The text is
    // escaped but href goes in as given, so callers must pass a value that fits inside the quotes.
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>")
        .arg(href, color.toQColor().name(QColor::HexArgb), text.toHtmlEscaped());
}

// A click on a link reaches the page through linkActivated, since opening external links is not
// switched on. The palette colours the plain text only; links take the colour that phonePageLink()
// writes into their style.
QLabel* phonePageRichLabel(const QString& html, const WTextStyle& style, const WColor& color)
{
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.toQColor());
    label->setPalette(palette);
    return label;
}

nlohmann::ordered_json phonePageCallBody(const QString& from, const QString& to)
{
    // ordered_json keeps the keys in the order they are added, so "from" comes before "to".
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["from"] = from.toStdString();
    body["to"] = to.toStdString();
    return body;
}

} // namespace

PhoneCallPage::PhoneCallPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PhoneCallPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Connected with this page as context, so the connection ends with it. Without a provider the
    // page stays on the verification layout.
    if (PhoneCallProvider* provider = PhoneCallProvider::find())
        connect(provider, &PhoneCallProvider::changed, this, &PhoneCallPage::rebuild);
    // rebuild() adds to layout(), so the outer layout has to exist by now.
    rebuild();
}

// Brings a picked contact to the form the field holds: "+1 (415) 555-0100" loses its punctuation
// to become "+14155550100" and then "4155550100". A leading 1 without the plus is dropped only
// when the text is exactly one longer than the field's maximum, so a shorter number that begins
// with 1 keeps it.
QString PhoneCallPage::cleanContactNumber(const QString& number)
{
    QString digits = number;
    for (const QChar c : { QChar('-'), QChar('('), QChar(')'), QChar(' ') })
        digits.remove(c);
    if (digits.startsWith(QLatin1String("+1")))
        digits.remove(0, 2);
    else if (digits.size() == UsPhoneTextField::kMaxLength + 1 && digits.startsWith(QLatin1Char('1')))
        digits.remove(0, 1);
    return digits;
}

void PhoneCallPage::rebuild()
{
    const PhoneCallProvider* provider = PhoneCallProvider::find();
    const bool verified = provider && provider->phoneCall().has_value();
    // The provider may signal changes that leave the verified state alone; returning here keeps
    // the current widgets, with their focus and cursor. m_built lets the first call through
    // whatever the state.
    if (m_built && verified == m_verifiedLayout)
        return;
    m_built = true;
    m_verifiedLayout = verified;
    // The old layout goes before the new one is built, because the build methods point m_title,
    // m_field and m_button at new widgets.
    delete m_layout.data();
    QWidget* body = verified ? buildVerified() : buildNotVerified();
    PageLayout::Params params;
    if (verified)
        params.title = wTr(Msg::pagePhoneCallTitle);
    params.body = body;
    m_layout = new PageLayout(std::move(params));
    layout()->addWidget(m_layout);
}

namespace {

// The centred column of both layouts: badge, title, subtitle, then the rest.
QVBoxLayout* phonePageColumn(QWidget* body, QWidget** content)
{
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(phonePagePx(24_w), phonePagePx(32_h), phonePagePx(24_w), phonePagePx(24_h));
    // As wide as the page allows up to its limit, centred.
    auto* row = new QHBoxLayout;
    *content = new QWidget;
    (*content)->setObjectName(QStringLiteral("phoneCallColumn"));
    (*content)->setMaximumWidth(phonePagePx(420_w));
    (*content)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretches 1, 100 and 1 offer the content about 98% of the row. Once its maximum width
    // stops it, the two equal sides share the rest and keep it centred.
    row->addStretch(1);
    row->addWidget(*content, 100);
    row->addStretch(1);
    outer->addLayout(row);
    // Takes up the spare height, so that the column stays at the top.
    outer->addStretch(1);
    auto* column = new QVBoxLayout(*content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(phonePagePx(16_h));
    return column;
}

} // namespace

QWidget* PhoneCallPage::buildNotVerified()
{
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    auto* body = new QWidget;
    QWidget* content = nullptr;
    QVBoxLayout* column = phonePageColumn(body, &content);
    column->addWidget(new PhoneBadge(false), 0, Qt::AlignHCenter);
    m_title = new WText(wTr(Msg::pagePhoneCallMakingPhoneCallsWithOstrel),
        { .style = texts.headingSmall, .textAlign = WTextAlign::center });
    m_title->setObjectName(QStringLiteral("phoneCallTitle"));
    column->addWidget(m_title);
    auto* subtitle = new WText(wTr(Msg::pagePhoneCallGetNotesFromYourOutboundCalls),
        { .style = texts.mainbodyMedium.copyWith({ .color = colors.text.withOpacity(0.6) }),
            .textAlign = WTextAlign::center });
    subtitle->setObjectName(QStringLiteral("phoneCallSubtitle"));
    column->addWidget(subtitle);
    column->addSpacing(phonePagePx(8_h));
    // Starts from m_ownNumber, so a number typed earlier is back when this layout is built again.
    m_field = new UsPhoneTextField(
        { .initialValue = m_ownNumber, .onChanged = [this](const QString& text) { m_ownNumber = text; } });
    column->addWidget(m_field);
    m_button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::pagePhoneCallGetVerificationCode), { .textAlign = WTextAlign::center }),
        .onTap = [this] { spawn(handleVerify(), QStringLiteral("PhoneCallPage.verify")); } });
    m_button->setObjectName(QStringLiteral("phoneCallButton"));
    column->addWidget(m_button);
    auto* note = new WText(wTr(Msg::pagePhoneCallWeLlVerifyYourNumberWithAnSmsVerificationCode),
        { .style = texts.mainbodySmall.copyWith({ .color = colors.text.withOpacity(0.5) }),
            .textAlign = WTextAlign::center });
    note->setObjectName(QStringLiteral("phoneCallNote"));
    column->addWidget(note);
    // These three belong to the verified layout, which no longer exists here. replaceCalleeField()
    // relies on the empty m_calleeSlot to know that.
    m_contacts = nullptr;
    m_note = nullptr;
    m_calleeSlot = nullptr;
    return body;
}

QWidget* PhoneCallPage::buildVerified()
{
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    auto* body = new QWidget;
    QWidget* content = nullptr;
    QVBoxLayout* column = phonePageColumn(body, &content);
    column->addWidget(new PhoneBadge(false), 0, Qt::AlignHCenter);
    m_title = new WText(
        wTr(Msg::pagePhoneCallEnterPhoneNumber), { .style = texts.headingSmall, .textAlign = WTextAlign::center });
    m_title->setObjectName(QStringLiteral("phoneCallTitle"));
    column->addWidget(m_title);
    column->addSpacing(phonePagePx(8_h));
    // The field sits in a slot of its own, so replaceCalleeField() can swap it without disturbing
    // its place between the title and the widgets below.
    m_calleeSlot = new QWidget;
    auto* slot = new QVBoxLayout(m_calleeSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addWidget(buildCalleeField(), 0, Qt::AlignHCenter);
    column->addWidget(m_calleeSlot);
    // Stays null when no link is made, rather than pointing at the link of an earlier layout.
    m_contacts = nullptr;
    // The link shows only where the system has a contact picker.
    if (WPlatformServices::contactPicker()->isAvailable()) {
        m_contacts = phonePageRichLabel(
            phonePageLink(QStringLiteral("contacts"), wTr(Msg::pagePhoneCallOrAddFromContacts), colors.text),
            texts.mainbodyMedium, colors.text);
        m_contacts->setObjectName(QStringLiteral("phoneCallContacts"));
        connect(m_contacts, &QLabel::linkActivated, this,
            [this] { spawn(handlePickContact(), QStringLiteral("PhoneCallPage.pickContact")); });
        column->addWidget(m_contacts);
    }
    m_button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::pagePhoneCallStartCall), { .textAlign = WTextAlign::center }),
        .onTap = [this] { spawn(handleStartCall(), QStringLiteral("PhoneCallPage.startCall")); } });
    m_button->setObjectName(QStringLiteral("phoneCallButton"));
    column->addWidget(m_button);
    const WColor noteColor = colors.text.withOpacity(0.5);
    // The label reads HTML, so the fixed texts are escaped one by one and only the link is left as
    // markup.
    m_note = phonePageRichLabel(phonePageNoteStart().toHtmlEscaped()
            + phonePageLink(QStringLiteral("here"), QStringLiteral("here"), noteColor)
            + phonePageNoteEnd().toHtmlEscaped(),
        texts.mainbodySmall, noteColor);
    m_note->setObjectName(QStringLiteral("phoneCallNote"));
    // The note has a single link, so the handler does not look at which one was clicked.
    connect(m_note, &QLabel::linkActivated, this, [this] { handleOpenPreferences(); });
    column->addWidget(m_note);
    return body;
}

QWidget* PhoneCallPage::buildCalleeField()
{
    m_field = new UsPhoneTextField({ .initialValue = m_calleeNumber,
        .onChanged = [this](const QString& text) { m_calleeNumber = text; },
        .fitContent = true });
    // Marks which key the field was built for; the key goes up by one with each contact taken
    // over.
    m_field->setProperty("calleeKey", m_calleeKey);
    return m_field;
}

// A new key makes a new field, started from the callee number.
void PhoneCallPage::replaceCalleeField()
{
    // A contact can be picked while the page has gone back to the verification layout. The number
    // is already stored then, and the next buildCalleeField() starts from it.
    if (!m_calleeSlot)
        return;
    delete m_field.data();
    // layout() is a plain QLayout, whose addWidget() takes no alignment, so the next line sets it
    // separately.
    m_calleeSlot->layout()->addWidget(buildCalleeField());
    m_calleeSlot->layout()->setAlignment(m_field, Qt::AlignHCenter);
}

// Spaces around the number are trimmed first, so a field with only spaces gets the same message as
// an empty one.
QCoro::Task<void> PhoneCallPage::handleVerify()
{
    const QString phone = m_ownNumber.trimmed();
    if (phone.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::pagePhoneCallInvalidPhoneNumber));
        co_return;
    }
    // No on-screen keyboard to hide on the desktop.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    // The callback needs the sheet's address, which is not known until the constructor returns. It
    // therefore shares a pointer that is filled in afterwards, and being a QPointer it turns null
    // if the sheet is destroyed before the callback runs.
    auto* sheet = new PhoneCallVerificationSheet(phone, [sheetRef] {
        if (*sheetRef)
            WNavigatorUtils::safePop(*sheetRef);
    });
    *sheetRef = sheet;
    WNavigatorUtils::SheetOptions options;
    options.withModal = true;
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(this, sheet, options);
    co_await shown;
}

QCoro::Task<void> PhoneCallPage::handleStartCall()
{
    QPointer<PhoneCallPage> self(this);
    // Copied at the tap, so edits made while the request runs do not change who is called.
    const QString callee = m_calleeNumber;
    if (callee.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::pagePhoneCallInvalidPhoneNumber));
        co_return;
    }
    PhoneCallProvider* provider = PhoneCallProvider::find();
    // Empty when there is no provider, no bound phone or no number in it.
    const QString from
        = provider && provider->phoneCall() ? provider->phoneCall()->phone.value_or(QString()) : QString();
    // Shared by the request and the loading display, whose cancel callback cancels the request
    // through it.
    const WCancelTokenPtr token = WCancelToken::create();
    try {
        QCoro::Task<CallModel> making = WLoadingUtils::showAsyncLoadingWithDelay(
            [body = phonePageCallBody(from, callee), token](
                WAsyncLoadingContextPtr) { return PhoneCallApis::instance().makeACall(body, token); },
            [token] { token->cancel(); });
        CallModel call = co_await making;
        // The provider is looked up again after the wait. The call is added before the page check,
        // so it is recorded there even if this page was closed meanwhile; only opening CallPage is
        // skipped.
        if (PhoneCallProvider* current = PhoneCallProvider::find())
            call = co_await current->addCall(std::move(call));
        if (!self)
            co_return;
        spawn(WNavigatorUtils::push(self, new CallPage(std::move(call))), QStringLiteral("PhoneCallPage.openCall"));
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        phonePageLogger().warning(QStringLiteral("handleStartCall error: ") + error.toString());
        WLoadingUtils::showToast(error.message);
        // The server no longer accepts the user's own number, so the binding is dropped as well.
        // When the provider then has no phoneCall and signals changed, rebuild() brings back the
        // verification layout.
        if (PhoneCallErrors::isUnverifiedPhoneNumber(error)) {
            if (PhoneCallProvider* current = PhoneCallProvider::find())
                spawn(current->unbindPhoneNumber(), QStringLiteral("PhoneCallPage.unbind"));
            WLoadingUtils::showToast(wTr(Msg::pagePhoneCallInvalidPhoneNumber));
        }
    }
}

// Nothing picked counts as an empty number, and the callee field then keeps what it had.
QCoro::Task<void> PhoneCallPage::handlePickContact()
{
    QPointer<PhoneCallPage> self(this);
    // Held in the coroutine, so the picker stays alive until the user has chosen.
    const std::shared_ptr<WContactPicker> picker = WPlatformServices::contactPicker();
    QCoro::Task<std::optional<QString>> picking = picker->pickPhoneNumber();
    const std::optional<QString> picked = co_await picking;
    const QString number = cleanContactNumber(picked.value_or(QString()));
    if (!self || number.isEmpty())
        co_return;
    // Stored before the field is replaced, because buildCalleeField() takes its initial text from
    // here.
    m_calleeNumber = number;
    ++m_calleeKey;
    replaceCalleeField();
}

// Runs from the link in the consent note. A signal handler cannot wait for a coroutine, so the
// task is spawned.
void PhoneCallPage::handleOpenPreferences()
{
    spawn(
        Services::shared<AccountServices>()->showAppPreferencePage(this), QStringLiteral("PhoneCallPage.preferences"));
}
