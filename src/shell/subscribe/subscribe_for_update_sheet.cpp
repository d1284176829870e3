/*
 * Shows the sign-up form and carries a submit through: the trimmed address is checked, the record
 * is sent under a loading overlay, then both details are stored on the device and a toast tells
 * the result. The fields and labels are built once and live in a scrollable body, while the
 * ActionSheet around them is replaced whenever the e-mail field turns empty or non-empty. The
 * stored details are read once, in the constructor, and decide both the button's text and whether
 * a successful submit closes the sheet.
 */
#include "shell/subscribe/subscribe_for_update_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest pixel, where a plain cast would cut off: 43.6 gives 44, not 43.
int subscribePx(double value)
{
    return int(std::lround(value));
}

// The field is returned without a parent and gets one when it is added to the body's layout. Text
// beyond maxLength is cut, so a stored name of 120 characters would show its first 100.
QLineEdit* subscribeField(const QString& text, const QString& placeholder, int maxLength, const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setMaxLength(maxLength);
    field->setText(text);
    field->setPlaceholderText(placeholder);
    field->setFont(myTextTheme().mainbodyMedium.toFont());
    field->setStyleSheet(TextEntrySheet::fieldStyle("QLineEdit"));
    field->setMinimumHeight(subscribePx(44_h));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, myColorTheme().hintText.toQColor());
    field->setPalette(palette);
    return field;
}

WText* subscribeLabel(const QString& text, const char* name)
{
    auto* label = new WText(text, { .style = myTextTheme().titleLargeHighlight() });
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A missing entry reads as empty text here. subscribeStore() needs to tell the two apart, so it
// reads the storage itself.
QString storedText(const char* key)
{
    return WStorageUtils::getString(QString::fromLatin1(key)).value_or(QString());
}

// Writes both details, or puts both back as they were: a half-written pair would show one
// person's name with another's address.
QCoro::Task<bool> subscribeStore(const QString& email, const QString& name)
{
    const QString emailKey = QStringLiteral("email");
    const QString nameKey = QStringLiteral("name");
    // The old values are taken before the first write and kept as optionals, so that putting them
    // back can tell a stored empty text from no entry at all.
    const std::optional<QString> oldEmail = WStorageUtils::getString(emailKey);
    const std::optional<QString> oldName = WStorageUtils::getString(nameKey);
    bool written = co_await WStorageUtils::putString(emailKey, email);
    if (written)
        written = co_await WStorageUtils::putString(nameKey, name);
    if (written)
        co_return true;
    // Both keys are put back whichever write failed. A key that had no value before is removed
    // rather than set to empty text, so the storage looks as it did.
    for (const auto& [key, old] : { std::pair(emailKey, oldEmail), std::pair(nameKey, oldName) }) {
        if (old)
            co_await WStorageUtils::putString(key, *old);
        else
            co_await WStorageUtils::remove(key);
    }
    co_return false;
}

} // namespace

// Fields, labels and body are made first and the frame last, because rebuildSheet() needs the
// e-mail text, m_body and the layout in place.
SubscribeForUpdateSheet::SubscribeForUpdateSheet(QWidget* parent)
    : QWidget(parent)
    , m_storedEmail(storedText("email"))
    , m_storedName(storedText("name"))
{
    setObjectName(QStringLiteral("SubscribeForUpdateSheet"));
    m_name = subscribeField(m_storedName, wTr(Msg::sheetSubscribeNameHere), kNameMaxLength, "name");
    m_email = subscribeField(m_storedEmail, wTr(Msg::sheetSubscribeEmailAddressHere), kEmailMaxLength, "email");
    connect(m_name, &QLineEdit::returnPressed, m_email, [this] { m_email->setFocus(); });
    connect(m_email, &QLineEdit::returnPressed, this, &SubscribeForUpdateSheet::submit);
    // While the frame is up to date, m_valid is the opposite of the field's emptiness, so a
    // difference between the two values tested here means nothing has to change. Typing "a" into
    // an empty field compares false with false and rebuilds, which sets m_valid; going on to "ab"
    // compares false with true and returns.
    connect(m_email, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() != m_valid)
            return;
        rebuildSheet();
    });

    m_nameLabel = subscribeLabel(wTr(Msg::commonName), "nameLabel");
    m_emailLabel = subscribeLabel(wTr(Msg::sheetSubscribeEmailAddress), "emailLabel");
    WTextStyle noteStyle = myTextTheme().textMedium;
    // A style without a colour of its own falls back to the theme's text colour, so there is
    // always a colour to fade to 40 percent.
    noteStyle.color = noteStyle.color.value_or(myColorTheme().text).withOpacity(0.4);
    m_note = new WText(wTr(Msg::sheetSubscribeEmailAddressHereDesc), { .style = noteStyle });
    m_note->setObjectName(QStringLiteral("note"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(subscribePx(20_w), subscribePx(8_h), subscribePx(20_w), 0);
    column->setSpacing(subscribePx(6_h));
    column->addWidget(m_nameLabel);
    column->addWidget(m_name);
    column->addSpacing(subscribePx(14_h));
    column->addWidget(m_emailLabel);
    column->addWidget(m_email);
    column->addWidget(m_note);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The sheet paints itself; the scroll area would cover it with the window colour.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    m_body = scroll;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuildSheet();
}

void SubscribeForUpdateSheet::rebuildSheet()
{
    // The button's look is fixed when built, so the frame is built again around the same body.
    QWidget* focused = m_email->hasFocus() ? m_email : (m_name->hasFocus() ? m_name : nullptr);
    m_valid = !m_email->text().isEmpty();
    // A QWidget deletes its children, so the body with the fields moves back to this widget before
    // the old sheet is given up. The old sheet is hidden at once but deleted only from the event
    // loop, because this can run inside the e-mail field's own textChanged signal.
    if (m_sheet) {
        m_body->setParent(this);
        m_body->hide();
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    m_sheet = new ActionSheet({
        .title = wTr(Msg::settingsSubscribeForUpdates),
        .child = m_body,
        .onTap = [this] { submit(); },
        .isValid = m_valid,
        .btnText = m_storedEmail.trimmed().isEmpty() ? wTr(Msg::commonSubmit) : wTr(Msg::commonUpdate),
    });
    layout()->addWidget(m_sheet);
    // hide() above marks the body as explicitly hidden, and it would stay so inside the new sheet
    // without this call.
    m_body->show();
    // Moving the body to another parent takes the keyboard focus from its fields. Without giving
    // it back, the user would lose the cursor after typing the first character of the address.
    if (focused)
        focused->setFocus();
}

void SubscribeForUpdateSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events can come more than once, and the flag keeps later ones from pulling the focus
    // back to the name field. The timer has the field as its context object, so the call is
    // dropped if the field is gone by then.
    if (!m_focused) {
        m_focused = true;
        // The route takes focus once shown; the name field takes it over right after.
        QTimer::singleShot(0, m_name, [field = m_name] { field->setFocus(); });
    }
}

// The button and the Enter key in the e-mail field both end here. Neither can await a coroutine,
// so it is handed to spawn.
void SubscribeForUpdateSheet::submit()
{
    spawn(handleSubmit(), QStringLiteral("SubscribeForUpdateSheet.submit"));
}

QCoro::Task<void> SubscribeForUpdateSheet::handleSubmit()
{
    using Json = nlohmann::ordered_json;
    const QString email = m_email->text().trimmed();
    const QString name = m_name->text().trimmed();
    if (!WStringUtils::isValidEmail(email)) {
        WLoadingUtils::showToast(wTr(Msg::sheetSubscribeInvalidEmail));
        co_return;
    }
    // What is needed later is taken into locals now, because the sheet can be destroyed while the
    // coroutine is suspended. After the first co_await no member is touched, and `self` reads as
    // null once the sheet is gone.
    const bool firstSignUp = m_storedEmail.trimmed().isEmpty();
    QPointer<SubscribeForUpdateSheet> self(this);
    const Json payload { { "name", name.toStdString() }, { "email", email.toStdString() } };
    // The payload travels as JSON text inside the record, not as a nested object: for the name
    // Ann, "payload" is a string that starts with {"name":"Ann".
    const Json record { { "type", "updates" }, { "payload", payload.dump() } };
    try {
        QCoro::Task<void> sending = WLoadingUtils::showAsyncLoadingWithDelay(
            [record](WAsyncLoadingContextPtr) { return ZubTrackApis::instance().send(record); });
        co_await sending;
        // Storing comes after sending, so a failed or cancelled send leaves the earlier details as
        // they were. If only the storing fails, the sign-up has already been sent; the sheet then
        // stays open with the typed text.
        if (!co_await subscribeStore(email, name)) {
            WLoadingUtils::showToast(wTr(Msg::sheetSubscribeSaveFailed));
            co_return;
        }
        WLoadingUtils::showToast(wTr(Msg::settingsSubscribeForUpdatesSuccessMessage));
    } catch (...) {
        // Whatever was thrown ends here as a toast, and the early return keeps the sheet open so
        // the user can try again.
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
        co_return;
    }
    if (firstSignUp && self)
        WNavigatorUtils::safePop(self);
}
