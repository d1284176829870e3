/*
 * Asks for one line of text in a sheet, checks it on confirm and passes the result to a callback.
 * The base class owns the field and the sheet around it; Return and the confirm button both go
 * through submit to the subclass's handleSubmit, which shows a toast for refused text or calls the
 * callback. m_highlighted mirrors whether the field holds text, and each crossing between empty
 * and filled puts the same body widget into a new ActionSheet, so pointers to the sheet or its
 * button go stale.
 */
#include "ui_kit/sheets/rename_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QTimer>

#include <cmath>

namespace {

int renameSheetPx(double value) { return int(std::lround(value)); }

} // namespace

QString TextEntrySheet::fieldStyle(const char* type)
{
    const WColorTheme& colors = myColorTheme();
    // HexArgb keeps the alpha of the 5% tint, which the plain #RRGGBB form would drop.
    return QStringLiteral("%1 { background: %2; color: %3; border: none; border-radius: %4px; padding: %5px; }")
        .arg(QString::fromLatin1(type), colors.neutral1.withOpacity(0.05).toQColor().name(QColor::HexArgb),
            colors.text.toQColor().name(QColor::HexArgb), QString::number(renameSheetPx(12_w)),
            QString::number(renameSheetPx(8_w)));
}

TextEntrySheet::TextEntrySheet(Frame frame, QWidget* parent)
    : QWidget(parent)
    , m_frame(std::move(frame))
{
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("field"));
    m_field->setMaxLength(m_frame.maxLength);
    m_field->setText(m_frame.initialText.left(m_frame.maxLength));
    m_field->setPlaceholderText(m_frame.placeholder);
    m_field->setFont(myTextTheme().mainbodyMedium.toFont());
    m_field->setStyleSheet(fieldStyle("QLineEdit"));
    m_field->setMinimumHeight(renameSheetPx(44_h));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, myColorTheme().hintText.toQColor());
    m_field->setPalette(palette);
    // Connected after setText above, so the initial text cannot trigger rebuildSheet before m_body
    // and the layout exist.
    connect(m_field, &QLineEdit::returnPressed, this, &TextEntrySheet::submit);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Rebuilds only when the text becomes empty or stops being so; typing a second character
        // changes nothing here.
        if (text.isEmpty() == !m_highlighted)
            return;
        rebuildSheet();
    });

    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(renameSheetPx(20_w), renameSheetPx(8_h), renameSheetPx(20_w), 0);
    column->setSpacing(renameSheetPx(6_h));
    if (m_frame.label) {
        auto* label = new WText(*m_frame.label, { .style = myTextTheme().titleLargeHighlight() });
        label->setObjectName(QStringLiteral("label"));
        column->addWidget(label);
    }
    column->addWidget(m_field);
    if (m_frame.note) {
        WTextStyle noteStyle = myTextTheme().mainbodySmall;
        noteStyle.color = myColorTheme().text.withOpacity(0.4);
        auto* note = new WText(*m_frame.note, { .style = noteStyle });
        note->setObjectName(QStringLiteral("note"));
        column->addWidget(note);
    }
    if (m_frame.extra)
        column->addWidget(m_frame.extra);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuildSheet();
}

WContainer* TextEntrySheet::confirmButton() const { return m_sheet ? m_sheet->button() : nullptr; }

void TextEntrySheet::rebuildSheet()
{
    // The button's look is fixed when built, so the frame is built again around the same body.
    const bool hadFocus = m_field->hasFocus();
    // Set before the new sheet is built, which reads it for isValid. The focus is read earlier
    // still, since moving the body out of the old sheet can take it from the field.
    m_highlighted = !m_field->text().isEmpty();
    if (m_sheet) {
        // The body leaves the old sheet first, or it would be destroyed with it. Deletion is
        // deferred because the old sheet's button handler may still be running, for example when a
        // callback clears the field.
        m_body->setParent(this);
        m_body->hide();
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    m_sheet = new ActionSheet({
        .title = m_frame.title,
        .child = m_body,
        .onTap =
            [this] {
                // Unless confirmNeedsText is set, an empty field still submits, so that the
                // subclass can answer with its toast.
                if (!m_frame.confirmNeedsText || m_highlighted)
                    submit();
            },
        .isValid = m_highlighted,
        .btnText = m_frame.confirmLabel,
    });
    layout()->addWidget(m_sheet);
    // The reparenting and hide above leave the body hidden, so it has to be shown again.
    m_body->show();
    if (hadFocus)
        m_field->setFocus();
}

void TextEntrySheet::submit() { handleSubmit(m_field->text()); }

void TextEntrySheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        // The route takes focus once shown; the field takes it over right after.
        QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
    }
}

// The base frame copies its fields from params first; the moves after it take only members the
// frame does not use.
RenameSheet::RenameSheet(Params params, QWidget* parent)
    : TextEntrySheet(
        Frame {
            .title = params.title,
            .label = params.label,
            .note = params.note,
            .initialText = params.initialText,
            .placeholder = params.placeholder,
            .confirmLabel = params.confirmLabel,
        },
        parent)
    , m_requiredMessage(std::move(params.requiredMessage))
    , m_onSubmit(std::move(params.onSubmit))
{
    setObjectName(QStringLiteral("RenameSheet"));
}

QString RenameSheet::requiredToast(const QString& title, const std::optional<QString>& requiredMessage)
{
    // An empty message counts as none.
    if (requiredMessage && !requiredMessage->isEmpty())
        return *requiredMessage;
    return trNamedX(Msg::sheetRenamePleaseNameYourX, title.toLower());
}

void RenameSheet::handleSubmit(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A field of spaces highlights the button but is refused here.
    if (trimmed.isEmpty()) {
        WLoadingUtils::showToast(requiredToast(title(), m_requiredMessage));
        return;
    }
    if (m_onSubmit)
        m_onSubmit(trimmed);
}

TagSheet::TagSheet(std::function<void(const QString&)> onSubmit, QWidget* parent)
    : TextEntrySheet(
        Frame {
            .title = wTr(Msg::sheetTagNewTag),
            .label = wTr(Msg::sheetTagCreateANewTag),
            .placeholder = wTr(Msg::sheetTagHashTag),
            .confirmLabel = wTr(Msg::commonSave),
        },
        parent)
    , m_onSubmit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("TagSheet"));
}

TagSheet::Check TagSheet::check(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.contains(QLatin1Char(',')))
        return { .toastKey = Msg::sheetTagCannotContainComma };
    // The length counts UTF-16 units and includes a typed "#", so 50 characters without one pass
    // and give a tag of 51.
    if (trimmed.size() > kMaxTagLength)
        return { .toastKey = Msg::sheetTagTagIsTooLong };
    // "work" becomes "#work", while "#work" stays as it is.
    return { .tag = trimmed.startsWith(QLatin1Char('#')) ? trimmed : QLatin1Char('#') + trimmed };
}

void TagSheet::handleSubmit(const QString& text)
{
    // Blank input yields a Check with neither member set, so nothing happens.
    const Check result = check(text);
    if (result.toastKey)
        WLoadingUtils::showToast(wTr(*result.toastKey));
    else if (result.tag && m_onSubmit)
        m_onSubmit(*result.tag);
}
