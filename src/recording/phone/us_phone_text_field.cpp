/*
 * Shows a fixed country prefix beside a line edit, inside a rounded box that it paints itself. The
 * look is resolved from the theme once, at construction, and then supplies sizes, fonts and
 * colours to the children and to paintEvent. Each text change first adjusts the width and then
 * reaches the caller's onChanged.
 */
#include "recording/phone/us_phone_text_field.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

int usPhonePx(double value)
{
    return int(std::lround(value));
}

} // namespace

const QString& UsPhoneTextField::prefixText()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QString text = QStringLiteral("🇺🇸 +1  ");
    return text;
}

const QString& UsPhoneTextField::hintText()
{
    static const QString text = QStringLiteral("Phone number");
    return text;
}

const QString& UsPhoneTextField::onlyUsToast()
{
    static const QString text = QStringLiteral("Only U.S. phone numbers are supported right now");
    return text;
}

UsPhoneTextField::Look UsPhoneTextField::resolveLook()
{
    const WColorTheme& colors = myColorTheme();
    Look look;
    look.height = 48_h;
    look.radius = 12_r;
    look.horizontalPadding = 16_w;
    look.background = colors.neutral9;
    look.border = colors.divider;
    // The colour is put into the style, so the prefix and the input, which both use it, match.
    look.textStyle = myTextTheme().titleMedium.copyWith({ .color = colors.text });
    look.hintColor = colors.hintText;
    return look;
}

UsPhoneTextField::UsPhoneTextField(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_look(resolveLook())
{
    setObjectName(QStringLiteral("UsPhoneTextField"));
    setFixedHeight(usPhonePx(m_look.height));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(usPhonePx(m_look.horizontalPadding), 0, usPhonePx(m_look.horizontalPadding), 0);
    row->setSpacing(0);

    m_prefix = new WText(prefixText(), { .style = m_look.textStyle, .maxLines = 1, .softWrap = false });
    m_prefix->setObjectName(QStringLiteral("usPhonePrefix"));
    m_prefix->setCursor(Qt::PointingHandCursor);
    // The prefix offers no choice of country; a tap only explains the limit.
    WTapTracker::attachButton(
        m_prefix, [] { WLoadingUtils::showToast(onlyUsToast()); }, QStringLiteral("UsPhonePrefix"));
    row->addWidget(m_prefix, 0, Qt::AlignVCenter);

    m_input = new QLineEdit(m_params.initialValue);
    m_input->setObjectName(QStringLiteral("usPhoneInput"));
    // Also cuts an initial value that is too long: "12345678901" becomes "1234567890". The signal
    // is connected further down, so neither the initial text nor this cut calls onChanged.
    m_input->setMaxLength(kMaxLength);
    m_input->setPlaceholderText(hintText());
    // A hint for input methods, not a filter; the edit itself limits only the length.
    m_input->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_input->setReadOnly(m_params.readOnly);
    m_input->setFrame(false);
    m_input->setFont(m_look.textStyle.toFont());
    // paintEvent draws the box, so the edit must not cover it with a background or frame of its
    // own.
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::Text, m_look.textStyle.color.value_or(myColorTheme().text).toQColor());
    palette.setColor(QPalette::PlaceholderText, m_look.hintColor.toQColor());
    m_input->setPalette(palette);
    // The width is fitted first, so onChanged already sees the field at its new size.
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString& text) {
        fitInput();
        if (m_params.onChanged)
            m_params.onChanged(text);
    });
    if (m_params.fitContent) {
        row->addWidget(m_input, 0, Qt::AlignVCenter);
        // The initial text came before the connection, so the first fit has to be made by hand.
        fitInput();
    } else {
        row->addWidget(m_input, 1, Qt::AlignVCenter);
    }
    if (m_params.fitContent)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString UsPhoneTextField::text() const
{
    return m_input->text();
}

void UsPhoneTextField::fitInput()
{
    if (!m_params.fitContent)
        return;
    // As wide as what it shows: the text, or the hint while empty, and room for the cursor.
    const QFontMetricsF metrics(m_input->font());
    const QString shown = m_input->text().isEmpty() ? m_input->placeholderText() : m_input->text();
    // A text 83.2 wide gives 84 + 6 = 90. Rounding up keeps the last character from being clipped,
    // and adjustSize then lets the whole field follow the input.
    m_input->setFixedWidth(int(std::ceil(metrics.horizontalAdvance(shown))) + 6);
    adjustSize();
}

void UsPhoneTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A pen 1 wide is centred on its path. Moved in by 0.5, the stroke fills the outermost pixels
    // instead of losing half its width outside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.radius, m_look.radius);
    painter.fillPath(box, m_look.background.toQColor());
    painter.setPen(QPen(m_look.border.toQColor(), 1));
    painter.drawPath(box);
}
