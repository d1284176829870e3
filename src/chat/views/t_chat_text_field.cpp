/*
 * Implements the chat input: a plain text field with a length cap, a send control that changes its
 * content by scaling, and the rounded box that joins them with dictation, options and a footer.
 * Keys, pastes, drops and composed text are trimmed to room() before they go in, and
 * enforceLimit() afterwards cuts what still exceeds the cap. Each text change then refits the
 * field's height and goes to the caller's onChanged. Whether the text counts as empty is not
 * worked out here: the caller reports it through setIsEmpty(), and that flag and the loading flag
 * in m_params decide what the send control shows.
 */
#include "chat/views/t_chat_text_field.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 12.5 gives 13.
int chatFieldPx(double value)
{
    return int(std::lround(value));
}

// The gap has no parent yet; the layout it is added to hands it to the widget that gets that
// layout.
QWidget* chatFieldGap(double width)
{
    auto* gap = new QWidget;
    gap->setFixedWidth(chatFieldPx(width));
    return gap;
}

} // namespace

// --- The plain field.

TChatPlainField::TChatPlainField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    // The document emits contentsChange before textChanged, so m_lastEdit already describes the
    // current edit when enforceLimit() reads it.
    connect(document(), &QTextDocument::contentsChange, this,
        [this](int position, int, int added) { m_lastEdit = { position, added }; });
    connect(this, &QPlainTextEdit::textChanged, this, &TChatPlainField::enforceLimit);
}

// Cuts by UTF-16 units. With room 5 and a surrogate pair at indexes 4 and 5, the cut would fall
// inside the pair, so end drops to 4 and the whole character is left out. A zero or negative room
// gives an empty text.
QString TChatPlainField::fitted(const QString& text, qsizetype room)
{
    if (text.size() <= room)
        return text;
    if (room <= 0)
        return {};
    qsizetype end = room;
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

qsizetype TChatPlainField::room() const
{
    // characterCount() includes the document's closing paragraph separator, hence the 1 taken off.
    // With 1990 units in the field and 5 of them selected, 1985 stay and 15 may come in.
    const QTextCursor cursor = textCursor();
    const qsizetype kept = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    return kMaxLength - kept;
}

void TChatPlainField::enforceLimit()
{
    // Catches text that did not pass the trimming overrides, such as text set from code. The
    // removal below emits textChanged again, and the nested call ends at the empty range check
    // once nothing is over the cap.
    const int length = document()->characterCount() - 1;
    const CollapsedTextField::Cut cut
        = CollapsedTextField::cutFor(length, kMaxLength, m_lastEdit.first, m_lastEdit.second);
    if (cut.from >= cut.to)
        return;
    // The excess of what came in goes, and never half of a surrogate pair with it.
    int from = cut.from;
    // If the cut would start on the second half of a pair, it starts one unit earlier, so the text
    // may end up one unit under the cap.
    if (from > 0 && document()->characterAt(from - 1).isHighSurrogate())
        --from;
    QTextCursor cursor(document());
    // Joining the previous edit block makes insertion and removal a single undo step; otherwise an
    // undo would first bring the excess back.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(cut.to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

// Pasted and dropped content both arrive here. Content that fits goes on unchanged; longer content
// is replaced by a text-only copy of its start, and with no room left the document is not touched.
void TChatPlainField::insertFromMimeData(const QMimeData* source)
{
    const QString text = source ? source->text() : QString();
    if (text.size() <= room()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString fit = fitted(text, room());
    if (fit.isEmpty())
        return;
    QMimeData cut;
    cut.setText(fit);
    QPlainTextEdit::insertFromMimeData(&cut);
}

void TChatPlainField::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().size() <= room()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // An event's commit text is swapped by building a second event. Preedit text, attributes and
    // the replacement range are carried over so that the composition goes on as the input method
    // expects.
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(
        fitted(event->commitString(), room()), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
    // The base class handled the copy, so the original event has to be accepted separately.
    event->accept();
}

void TChatPlainField::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return and the keypad's Enter submit and never reach the base class, so they add no line
    // break. With Shift held they fall through and do.
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        if (onSubmit)
            onSubmit();
        event->accept();
        return;
    }
    // Typing past the cap adds nothing, or only what fits of a longer key text.
    const QString typed = event->text();
    // Only printable text or a surrogate is held back. Backspace and control shortcuts carry
    // control characters or no text, so they reach the base class and still work when the field is
    // full.
    if (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0).isSurrogate()) && typed.size() > room()) {
        const QString fit = fitted(typed, room());
        if (!fit.isEmpty())
            insertPlainText(fit);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Sums the laid-out lines of every block, so wrapped lines count too, and a block without lines
// counts as one. With a line spacing of 20 and no margins, 3 lines give 3 * 20 + 8 = 68, while 7
// lines are clamped to 4 and give 88; the field scrolls beyond that.
int TChatPlainField::preferredHeight(double minHeight) const
{
    const QFontMetricsF metrics(font());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, kMaxLines);
    const double height = lines * metrics.lineSpacing() + contentsMargins().top() + contentsMargins().bottom() + 8;
    return chatFieldPx(std::max(height, minHeight));
}

// --- The send control.

TChatSendButton::TChatSendButton(double box, double icon, WColor color, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_box(box)
    , m_icon(icon)
    , m_color(color)
{
    setFixedSize(chatFieldPx(box), chatFieldPx(box));
    m_scale = new WUiAnimation(kSwitchMs, this);
    // Starts at full scale, so content set before the first switch is drawn at its full size.
    m_scale->setValue(1);
    // The spinner is a child widget that is not scaled, so it is shown or hidden at the halfway
    // point instead. The arrow is repainted at the new scale on every tick.
    connect(m_scale, &WUiAnimation::ticked, this, [this] {
        if (m_spinner)
            m_spinner->setVisible(m_shown == Shown::spinner && scale() > 0.5);
        update();
    });
    // The content is chosen from the flags as they are when the scale-out ends, so a state that
    // changed again in the meantime is the one that scales in.
    connect(m_scale, &WUiAnimation::completed, this, [this](bool forward) {
        if (forward)
            return;
        // Scaled out: the new content scales in.
        m_shown = m_loading ? Shown::spinner : (m_empty ? Shown::nothing : Shown::send);
        if (m_spinner)
            m_spinner->setVisible(m_shown == Shown::spinner);
        m_scale->forward();
    });
    m_spinner = new WLoading(8, myColorTheme().icon.toQColor(), true, this);
    m_spinner->move((width() - m_spinner->sizeHint().width()) / 2, (height() - m_spinner->sizeHint().height()) / 2);
    m_spinner->resize(m_spinner->sizeHint());
    m_spinner->hide();
    WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("TChatSendButton"), Qt::AllButtons);
    // Empty at first: no stop for a Tab until there is something to send.
    setFocusPolicy(Qt::NoFocus);
}

double TChatSendButton::scale() const
{
    return m_scale->value();
}

QSize TChatSendButton::sizeHint() const
{
    return QSize(chatFieldPx(m_box), chatFieldPx(m_box));
}

void TChatSendButton::setState(bool loading, bool isEmpty)
{
    m_loading = loading;
    m_empty = isEmpty;
    // m_shown keeps the old content until the scale-out ends, while the flags and the focus policy
    // change at once.
    const Shown next = loading ? Shown::spinner : (isEmpty ? Shown::nothing : Shown::send);
    // A Tab stops on the arrow only: the empty box and the spinner do nothing when pressed.
    setFocusPolicy(next == Shown::send ? Qt::TabFocus : Qt::NoFocus);
    if (next == m_shown && !m_scale->isAnimating()) {
        m_spinner->setVisible(next == Shown::spinner);
        return;
    }
    // Nobody sees a hidden control switch, so it takes the new content at full scale without
    // animating.
    if (!isVisible()) {
        m_shown = next;
        m_scale->setValue(1);
        m_spinner->setVisible(next == Shown::spinner);
        update();
        return;
    }
    // Only starts the scale-out; the completed handler swaps the content and scales it in.
    m_scale->reverse();
}

void TChatSendButton::paintEvent(QPaintEvent*)
{
    if (m_shown != Shown::send)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc shrinks around the centre of the box: a 26 pixel icon at scale 0.5 is drawn 13
    // wide.
    const double s = m_icon * scale();
    const QRectF disc(QPointF(width() / 2.0 - s / 2, height() / 2.0 - s / 2), QSizeF(s, s));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.toQColor());
    painter.drawEllipse(disc);
    // An upward arrow in the disc.
    QPen pen(myColorTheme().neutral9.toQColor(), std::max(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF c = disc.center();
    // Half the arrow's height. For s = 26 it is 6.76, so the stem runs 6.76 above and below the
    // centre, and the head's strokes start about 5.4 to each side.
    const double a = s * 0.26;
    painter.drawLine(QPointF(c.x(), c.y() + a), QPointF(c.x(), c.y() - a));
    painter.drawLine(QPointF(c.x() - a * 0.8, c.y() - a * 0.2), QPointF(c.x(), c.y() - a));
    painter.drawLine(QPointF(c.x() + a * 0.8, c.y() - a * 0.2), QPointF(c.x(), c.y() - a));
}

// --- The input control.

TChatTextFieldLook TChatTextField::resolveLook(bool hasOptions)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    TChatTextFieldLook look;
    look.radius = myRadius().large.radius;
    look.fill = theming(myColorTheme().neutral9, myColorTheme().primary.withOpacity(0.1));
    look.minInputHeight = screen.h(40);
    look.prefixGap = screen.w(hasOptions ? 14 : 16);
    look.sendBox = screen.w(40);
    look.sendIcon = screen.w(26);
    look.sendColor = myColorTheme().primary;
    return look;
}

namespace {

// Passes the base class its share of the settings. It runs before the constructor moves params
// into m_params, so it must copy from params and not move out of it.
TextFieldWithSpeech::Params chatSpeechParams(const TChatTextField::Params& params)
{
    TextFieldWithSpeech::Params speech;
    speech.maxLines = TChatPlainField::kMaxLines;
    speech.onSpeechDone = params.onSpeechDone;
    speech.sttTimeoutMs = TChatTextField::kDictationTimeoutMs;
    speech.wordLimit = TChatTextField::kDictationWordLimit;
    speech.options = params.options;
    speech.selectedOptionId = params.selectedOptionId;
    speech.onOptionSelected = params.onOptionSelected;
    speech.onTapExtension = params.onSkills;
    return speech;
}

} // namespace

// The order matters: the base class reads params first, then m_params takes it over, and m_look
// reads the options from m_params, so m_params must stay declared before m_look.
TChatTextField::TChatTextField(Params params, QWidget* parent)
    : TextFieldWithSpeech(chatSpeechParams(params), parent, OwnLayout {})
    , m_params(std::move(params))
    , m_look(resolveLook(!m_params.options.isEmpty()))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const bool hasOptions = !m_params.options.isEmpty();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_field = new TChatPlainField;
    m_field->setObjectName(QStringLiteral("chatField"));
    const WTextStyle style = myTextTheme().mainbodyMedium;
    m_field->setFont(style.toFont());
    QPalette palette = m_field->palette();
    const WColor textColor = style.color.value_or(myColorTheme().text);
    palette.setColor(QPalette::Text, textColor.toQColor());
    palette.setColor(QPalette::PlaceholderText, textColor.withOpacity(0.6).toQColor());
    // The field stays transparent so that the rounded box drawn in paintEvent() shows behind the
    // text.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_field->setPlaceholderText(m_params.hintText.value_or(wTr(Msg::widgetsChatGroupV2AskAiDots)));
    m_field->onSubmit = [this] { submit(); };
    // First: typing stops dictation before the change reaches onChanged.
    attachField(m_field);
    WKeyboardFocus::setRadius(this, m_look.radius);
    // Connected after the field's own enforceLimit(), so onChanged gets the text already cut to
    // the cap.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        fitField();
        if (m_params.onChanged)
            m_params.onChanged(m_field->toPlainText());
    });

    m_send = new TChatSendButton(m_look.sendBox, m_look.sendIcon, m_look.sendColor, [this] { tapSend(); });
    m_send->setState(m_params.isLoading, m_params.isEmpty);
    // The send control is the field's trailing view: at the options row's end when there is one.
    m_speechParams.trailingBuilder = [this](QWidget*, const std::function<void()>&) -> QWidget* { return m_send; };

    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->setSpacing(0);
    inputRow->addWidget(m_params.prefix ? m_params.prefix : chatFieldGap(m_look.prefixGap), 0, Qt::AlignVCenter);
    auto* fieldBox = new QVBoxLayout;
    fieldBox->setContentsMargins(0, chatFieldPx(screen.h(10)), 0, chatFieldPx(screen.h(6)));
    fieldBox->addWidget(m_field);
    inputRow->addLayout(fieldBox, 1);
    // With options the send control belongs to the options row, and only a gap closes this line.
    // Without them it sits at the bottom, beside the last line as the field grows.
    if (hasOptions)
        inputRow->addWidget(chatFieldGap(screen.w(14)));
    else
        inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    auto* inputHost = new QWidget;
    inputHost->setLayout(inputRow);
    inputHost->setMinimumHeight(chatFieldPx(m_look.minInputHeight));
    m_column->addWidget(inputHost);

    if (QWidget* options = buildOptionsRow())
        m_column->addWidget(options);
    setFooter(m_params.footer);
    fitField();
    if (m_params.autofocus)
        setFocusProxy(m_field);
}

QString TChatTextField::choiceText() const
{
    return optionText();
}

void TChatTextField::setFooter(QWidget* footer)
{
    // Passing the current footer again must do nothing, or the widget would be deleted while still
    // in use.
    if (m_footer == footer)
        return;
    if (m_footer)
        m_footer->deleteLater();
    m_footer = footer;
    if (footer)
        m_column->addWidget(footer);
}

void TChatTextField::setLoading(bool loading)
{
    m_params.isLoading = loading;
    updateSend();
}

void TChatTextField::setIsEmpty(bool isEmpty)
{
    m_params.isEmpty = isEmpty;
    updateSend();
}

void TChatTextField::updateSend()
{
    // This sets the focus policy at once but does not take focus from the button, which is why the
    // check below can find it focused with no focus allowed.
    m_send->setState(m_params.isLoading, m_params.isEmpty);
    // Sent from the keyboard, the arrow goes: the keyboard goes on in the field.
    if (m_send->hasFocus() && m_send->focusPolicy() == Qt::NoFocus)
        m_field->setFocus(Qt::OtherFocusReason);
}

void TChatTextField::tapSend()
{
    // The arrow may still be visible while it scales out, so the flags are checked here rather
    // than what is shown.
    if (m_params.isLoading || m_params.isEmpty || !m_params.onSend)
        return;
    m_params.onSend();
}

void TChatTextField::submit()
{
    // An empty text is the caller's to refuse.
    if (m_params.isLoading || !m_params.onSend)
        return;
    m_params.onSend();
}

void TChatTextField::fitField()
{
    // The 16 units are the 10 above and 6 below the field in its box: 40 less 16 leaves 24 for the
    // field, so a single line keeps the input at its minimum height.
    m_field->setFixedHeight(m_field->preferredHeight(m_look.minInputHeight - WScreenUtil::instance().h(16)));
}

void TChatTextField::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    fitField();
    if (m_params.autofocus) {
        // Focus is set from the event loop, once the show event is over; the guarded pointer
        // covers a field destroyed before then. This happens on every show.
        QPointer<TChatPlainField> field(m_field);
        QTimer::singleShot(0, this, [field] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
    }
}

void TChatTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.fill.toQColor());
    painter.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
}

// A window of 900 gives 600; with 500 available the result is 500. An infinite or missing
// available width leaves 600.
double chatBubbleMaxWidth(double windowWidth, std::optional<double> available)
{
    const double twoThirds = windowWidth * 2.0 / 3.0;
    if (available && std::isfinite(*available))
        return std::min(twoThirds, *available);
    return twoThirds;
}

double chatAnswerMaxWidth(bool assistantPage, double windowWidth, std::optional<double> available)
{
    // On the assistant page neither the window nor the available width counts.
    if (assistantPage)
        return WScreenUtil::instance().w(500);
    return chatBubbleMaxWidth(windowWidth, available);
}
