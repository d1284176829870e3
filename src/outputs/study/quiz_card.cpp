/*
 * Draws a quiz question with its options and their results. Each option fixes its look when it is
 * constructed and changes only its pressed state after that, so the card shows a new choice by
 * replacing all its options. A tap goes from the option through the card's callback to the owner;
 * the card does not record it and shows the marks once setChosen is called. With a choice set, no
 * option takes taps.
 */
#include "outputs/study/quiz_card.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "outputs/study/quiz_page_mixin.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Right and wrong answers, by appearance.
constexpr WColor kQuizRightFill(0xFFE4F8D3, 0x4C5AD651);
constexpr WColor kQuizWrongFill(0xFFFBDBD8, 0x4CFF3B30);

int quizPx(double value)
{
    return int(std::lround(value));
}

} // namespace

// Until the result shows, isCorrect has no influence, so the look gives nothing away.
QuizOption::Look QuizOption::resolveLook(bool isCorrect, bool resultShown)
{
    const bool light = isLightMode();
    if (!resultShown)
        return Look { .background = myColorTheme().neutral8.resolve(light), .mark = QString() };
    return Look {
        .background = (isCorrect ? kQuizRightFill : kQuizWrongFill).resolve(light),
        .mark = isCorrect ? QStringLiteral("✅") : QStringLiteral("❌"),
    };
}

QuizOption::QuizOption(const QString& letter, const QString& text, bool isCorrect, bool resultShown, bool enabled,
    std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(isCorrect, resultShown))
    , m_enabled(enabled)
    , m_onTap(std::move(onTap))
{
    const WTextStyle& style = myTextTheme().mainbodyMedium;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(quizPx(16_w), quizPx(12_h), quizPx(16_w), quizPx(12_h));
    row->setSpacing(quizPx(8_w));
    const QColor textColor = myColorTheme().text.resolve(isLightMode()).toQColor();
    m_letter = new QLabel(letter);
    m_letter->setTextFormat(Qt::PlainText);
    m_letter->setFont(myTextTheme().mainBodyMediumHighlight().toFont());
    QPalette letterPalette = m_letter->palette();
    letterPalette.setColor(QPalette::WindowText, textColor);
    m_letter->setPalette(letterPalette);
    // The labels let the mouse through, so a press on the text lands on the option and its tap
    // tracker.
    m_letter->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Kept at the top, so the letter stays beside the first line when the text wraps.
    row->addWidget(m_letter, 0, Qt::AlignTop);
    m_text = new QLabel(text);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(style.toFont());
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, textColor);
    m_text->setPalette(palette);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_text, 1);
    // An option without a result gets no mark label at all, and m_mark stays null.
    if (!m_look.mark.isEmpty()) {
        m_mark = new QLabel(m_look.mark);
        m_mark->setFont(style.toFont());
        m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_mark, 0, Qt::AlignVCenter);
    }
    if (m_enabled)
        setCursor(Qt::PointingHandCursor);
    // Only a left press on an option still open to a choice starts a tap; any other press goes
    // on to the deck. A release away from the option (a drag of the deck) is no tap.
    WTapTracker::attach(this,
        { .onTap =
                [this] {
                    if (m_onTap)
                        m_onTap();
                },
            .onPressedChanged =
                [this](bool pressed) {
                    m_pressed = pressed;
                    update();
                },
            .pressArea = [this](const QPointF&) { return m_enabled; },
            .tag = QStringLiteral("QuizOption"),
            .keyboard = false });
}

// The layout counts its margins and the wrapped lines of the text, so a narrower option can come
// out taller.
int QuizOption::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize QuizOption::sizeHint() const
{
    return layout()->totalSizeHint();
}

void QuizOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = m_look.background.toQColor();
    // Pressing scales the alpha the fill already has: 1.0 becomes 0.6 and 0.5 becomes 0.3.
    if (m_pressed)
        fill.setAlphaF(fill.alphaF() * 0.6);
    painter.setBrush(fill);
    const double radius = 12_r;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

QuizCard::QuizCard(
    int position, QuizModel item, std::optional<int> chosen, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_position(position)
    , m_item(std::move(item))
    , m_chosen(chosen)
    , m_onTap(std::move(onTap))
{
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(quizPx(12_h));
    // Positions count from 0 and the header from 1, so position 0 reads as question 1.
    m_header = new WText(wTr(Msg::pageQuizQuestionx, { { QStringLiteral("x"), QString::number(position + 1) } }),
        { .style = texts.mainbodySmall.copyWith({ .color = colors.text.withOpacity(0.4) }) });
    column->addWidget(m_header);
    m_question = new QLabel(m_item.question.value_or(QString()));
    m_question->setObjectName(QStringLiteral("question"));
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_question->setFont(texts.titleMedium.toFont());
    QPalette palette = m_question->palette();
    palette.setColor(QPalette::WindowText, colors.text.resolve(isLightMode()).toQColor());
    m_question->setPalette(palette);
    column->addWidget(m_question);
    column->addSpacing(quizPx(4_h));
    // The options have a host of their own, so buildOptions can refill it and leave the question,
    // with any text selected in it, alone.
    m_optionsHost = new QWidget;
    m_optionsColumn = new QVBoxLayout(m_optionsHost);
    m_optionsColumn->setContentsMargins(0, 0, 0, 0);
    m_optionsColumn->setSpacing(quizPx(10_h));
    column->addWidget(m_optionsHost);
    buildOptions();

    m_box = new WContainer({
        .child = content,
        .radius = 20_r,
        .color = colors.neutral9,
        .boxShadow = myShadow().dropShadow1,
        .padding = QMarginsF(24_w, 24_h, 24_w, 24_h),
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // As wide as the room allows, up to the card's width.
    m_box->setMaximumWidth(quizPx(kWidth * 1_w));
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretches of 1, 100 and 1 give the box nearly all the room until it reaches its maximum;
    // what is left is split evenly. With the maximum at 550, a card 750 wide leaves 100 on each
    // side.
    layout->addWidget(m_box, 100);
    layout->addStretch(1);
}

// Passing no value after a choice builds the options open to taps again.
void QuizCard::setChosen(std::optional<int> chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    buildOptions();
}

void QuizCard::buildOptions()
{
    // This can run from inside an option's own tap, when the owner answers it with setChosen at
    // once, so the old options are hidden now and deleted later from the event loop.
    for (QuizOption* option : m_options) {
        option->hide();
        option->deleteLater();
    }
    m_options.clear();
    // An item without an answer counts option 0 as the correct one.
    const qint64 correct = m_item.answer.value_or(0);
    for (int i = 0; i < m_item.options.size(); ++i) {
        const bool isCorrect = i == correct;
        // The chosen and the correct option show results. With 2 chosen and 0 correct, option 0
        // gets the right mark, 2 the wrong one, and 1 and 3 stay plain.
        const bool shown = m_chosen && (i == *m_chosen || isCorrect);
        auto* option
            = new QuizOption(QuizPageMixin::letterOf(i), m_item.options[i], isCorrect, shown, !m_chosen, [this, i] {
                  if (m_onTap)
                      m_onTap(i);
              });
        option->setObjectName(QStringLiteral("option%1").arg(i));
        m_optionsColumn->addWidget(option);
        m_options.append(option);
    }
}
