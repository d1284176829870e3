/*
 * Builds a text editing sheet around one plain-text editor and keeps a live counter beneath it.
 * Every text change runs refreshCounter(), which measures the raw text against the limit in force
 * and recolours the counter when it passes that limit. submit() trims the text, checks it and
 * passes it on through the callback, while canLeave() compares the editor with the initial text,
 * which is never overwritten. canLeave() and paste() suspend, so after each wait they must check
 * that the sheet still exists.
 */
#include "ui_kit/sheets/text_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_safe_area.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

// The counter's style: `textLarge` at 40 %, letter spacing -0.3; the given colour when over.
WTextStyle textSheetCounterStyle(WColor color)
{
    return myTextTheme().textLarge.copyWith({ .letterSpacing = -0.3, .color = color });
}

WColor textSheetCounterColor()
{
    const WTextStyle& style = myTextTheme().textLarge;
    return style.color.value_or(myColorTheme().text).withOpacity(0.4);
}

// A translucent tap target with 8w of padding on every side.
QWidget* textSheetTapTarget(QWidget* content, std::function<void()> onTap, const QString& name)
{
    // The padding sits inside the detector, so the margin takes taps too. refreshCounter() relies
    // on this nesting, detector then container then its layout, to swap the content.
    auto* padded = new WContainer({ .child = content, .padding = QMarginsF(8_w, 8_w, 8_w, 8_w) });
    auto* target = new WGestureDetector(
        { .child = padded, .onTap = std::move(onTap), .behavior = WHitTestBehavior::translucent });
    target->setObjectName(name);
    target->setCursor(Qt::PointingHandCursor);
    return target;
}

} // namespace

qsizetype TextSheet::effectiveMaxLength(std::optional<qsizetype> maxLength, const WConfigProvider* config)
{
    // A given maximum is taken as it is, even 0, which makes any non-blank text too long. The 5000
    // fallback applies only without a provider; a provider lacking the key yields 100000.
    if (maxLength)
        return *maxLength;
    if (config)
        return qsizetype(config->getter<qint64>(kConfigMaxLengthKey, kConfigMaxLengthDefault));
    return kFallbackMaxLength;
}

qsizetype TextSheet::maxLength() const
{
    return effectiveMaxLength(m_params.maxLength, m_params.maxLength ? nullptr : WConfigProvider::find());
}

TextSheet::CounterLook TextSheet::resolveCounter(qsizetype length, qsizetype maxLength)
{
    // Exactly at the limit is still allowed: "5000 / 5000" keeps the normal colour and "5001 /
    // 5000" turns over. Lengths are UTF-16 units, so many emoji count as two.
    const bool over = length > maxLength;
    return CounterLook {
        .text = QStringLiteral("%1 / %2").arg(length).arg(maxLength),
        .color = over ? WColor(kOverColor) : textSheetCounterColor(),
        .over = over,
    };
}

QString TextSheet::submitText()
{
    return WLocaleUtils::instance().isX(QStringLiteral("en")) ? wTr(Msg::commonSave) : wTr(Msg::commonContinueBtnText);
}

TextSheet::TextSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    // buildForm() reads m_params and creates the editor that submit() uses, so it runs after the
    // parameters have been moved in.
    QWidget* form = buildForm();
    m_button = new TCTAButton({
        .type = TCTAButtonTypes::gradient,
        .child = new WText(submitText(), { .textAlign = WTextAlign::center }),
        .onTap = [this] { submit(); },
    });
    m_button->setObjectName(QStringLiteral("submit"));
    auto* buttonArea = new WContainer({ .child = m_button, .padding = QMarginsF(16_w, 0, 16_w, 0) });
    auto* column = new WColumn(
        { wExpanded(form), buttonArea }, { .crossAxisAlignment = WCrossAxisAlignment::stretch, .gap = 12_h });
    // The top inset is the sheet's own bar; a desktop window has no keyboard inset to keep clear of.
    auto* body = new WContainer({ .child = column, .padding = QMarginsF(0, 8_h, 0, 0) });
    m_sheet = new CommonSheet({
        .title = m_params.title.value_or(wTr(Msg::commonText)),
        .child = WSafeArea::minimum(body),
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
}

QWidget* TextSheet::buildForm()
{
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("text"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(myTextTheme().mainbodyLarge.toFont());
    // HexArgb keeps the alpha of the theme colour, which the plain name() would drop.
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
            .arg(myTextTheme().mainbodyLarge.color.value_or(myColorTheme().text).toQColor().name(QColor::HexArgb)));
    m_editor->viewport()->setAutoFillBackground(false);
    // A text document has a margin of its own; at zero the text lines up with the 16w padding
    // around the field.
    m_editor->document()->setDocumentMargin(0);
    // A map without a "text" entry gives an empty string here and in canLeave(), so an untouched
    // empty field counts as unchanged.
    m_editor->setPlainText(m_params.data.value(QStringLiteral("text")).toString());
    m_editor->moveCursor(QTextCursor::End);
    auto* field = new WContainer({ .child = m_editor, .padding = QMarginsF(16_w, 0, 16_w, 0) });

    QPointer<TextSheet> self(this);
    // The paste row keeps this within-limit colour; only the counter changes when the text is too
    // long.
    const WTextStyle pasteStyle = textSheetCounterStyle(textSheetCounterColor());
    auto* pasteRow = new WRow(
        {
            new WIcon(QStringLiteral("doc.on.clipboard.fill"), 19, *pasteStyle.color),
            new WText(wTr(Msg::commonPaste), { .style = pasteStyle, .maxLines = 1, .softWrap = false }),
        },
        { .mainAxisSize = WMainAxisSize::min, .gap = 6_w });
    m_paste = textSheetTapTarget(
        pasteRow,
        [self] {
            if (self)
                spawn(self->paste(), QStringLiteral("TextSheet.paste"));
        },
        QStringLiteral("paste"));

    // The empty widget is a placeholder that the first refreshCounter() replaces. Clearing the
    // editor emits textChanged, which updates the counter, and also drops the undo history, unlike
    // paste().
    m_counterButton = textSheetTapTarget(
        new QWidget,
        [self] {
            if (self)
                self->m_editor->clear();
        },
        QStringLiteral("counter"));
    refreshCounter();

    auto* bar = new WContainer({
        .child = new WRow({ m_paste, wExpanded(new QWidget), m_counterButton }),
        .padding = QMarginsF(16_w, 0, 16_w, 0),
    });
    // Connected last, because refreshCounter() needs m_counterButton, which does not exist yet
    // when the initial text is set. The direct call above covers that first text.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &TextSheet::refreshCounter);
    return new WColumn({ wExpanded(field), bar }, { .crossAxisAlignment = WCrossAxisAlignment::stretch, .gap = 12_h });
}

void TextSheet::refreshCounter()
{
    const CounterLook look = resolveCounter(m_editor->toPlainText().size(), maxLength());
    // While the colour stays the same only the label changes. With a limit of 5000, going from
    // 4999 to 5000 characters takes this path, and going from 5000 to 5001 rebuilds the row.
    if (m_counter && m_counter->options().style->color == look.color) {
        m_counter->setText(look.text);
        return;
    }
    // A new colour: the row is built again in it.
    auto* padded = static_cast<WContainer*>(static_cast<WGestureDetector*>(m_counterButton)->child());
    QLayout* holder = padded->layout();
    // takeAt() only detaches the item, so widget and item are deleted separately. This destroys
    // the old counter and icon, so pointers obtained from counter() or clearIcon() do not survive
    // a colour change. The tap target itself stays, since a tap on it may have caused this call.
    if (QLayoutItem* old = holder->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    m_counter = new WText(look.text, { .style = textSheetCounterStyle(look.color), .maxLines = 1, .softWrap = false });
    m_counter->setObjectName(QStringLiteral("count"));
    m_clearIcon = new WIcon(QStringLiteral("xmark.circle.fill"), 18, look.color);
    holder->addWidget(new WRow({ m_counter, m_clearIcon },
        { .crossAxisAlignment = WCrossAxisAlignment::center, .mainAxisSize = WMainAxisSize::min, .gap = 4_w }));
    holder->setAlignment(Qt::AlignCenter);
}

QSize TextSheet::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), QWIDGETSIZE_MAX);
}

void TextSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; m_focused limits the autofocus to the first.
    if (!m_params.autofocus || m_focused)
        return;
    m_focused = true;
    // After the route has settled its own focus, or the field loses it again.
    QPointer<QPlainTextEdit> editor(m_editor);
    QMetaObject::invokeMethod(
        this,
        [editor] {
            if (editor)
                editor->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void TextSheet::submit()
{
    try {
        // The limit applies to the trimmed text, so surrounding blanks that the counter includes
        // do not count here.
        const QString text = m_editor->toPlainText().trimmed();
        if (text.isEmpty()) {
            WLoadingUtils::showToast(wTr(Msg::commonTextIsRequired));
            return;
        }
        if (text.size() > maxLength()) {
            WLoadingUtils::showToast(wTr(Msg::dialogTextTextIsTooLong));
            return;
        }
        // Working on a copy carries the other entries along and leaves the initial text in place
        // for canLeave().
        QVariantMap result = m_params.data;
        result.insert(QStringLiteral("text"), text);
        if (m_params.onSubmit)
            m_params.onSubmit(result);
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

QCoro::Task<bool> TextSheet::canLeave()
{
    // The comparison is exact, so even one added space counts as a change.
    if (!m_params.askToSaveChanges || m_editor->toPlainText() == m_params.data.value(QStringLiteral("text")).toString())
        co_return true;
    QPointer<TextSheet> self(this);
    const std::optional<bool> save = co_await askToSaveChanges(this);
    // No answer means stay, and so does a sheet destroyed while the question was open.
    if (!self || !save)
        co_return false;
    // Saving also answers false: a refused text must stay open for correction, and after an
    // accepted one closing is up to the caller.
    if (*save) {
        self->submit();
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> TextSheet::paste()
{
    QPointer<TextSheet> self(this);
    const std::optional<QString> text = co_await WCoreUtils::getTextFromClipboard();
    // Without clipboard text the field keeps its content.
    if (!self || !text)
        co_return;
    // The whole text is replaced as one edit, which undo takes back.
    QTextCursor cursor(self->m_editor->document());
    // Inserting over a full selection replaces it and emits textChanged. Text beyond the limit is
    // inserted whole; the counter then shows it as over and submit() refuses it.
    cursor.select(QTextCursor::Document);
    cursor.insertText(*text);
    self->m_editor->setTextCursor(cursor);
}
