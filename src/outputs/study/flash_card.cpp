/*
 * Shows a question and an answer as two stacked faces and animates the turn between them. Both
 * faces are built once as child containers and share one rectangle, and m_isFront says which one
 * is live. A tap on the face or on its text reaches handleFlip, which takes pictures of both
 * faces, hides them and starts the animation; its ticks repaint the turning pictures, and
 * finishFlip drops them and brings the live face back. The pictures are therefore held only from
 * the start of a turn to its end.
 */
#include "outputs/study/flash_card.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

int flashPx(double value)
{
    return int(std::lround(value));
}

// The text is plain, so markup in a card shows as typed. Being selectable, the label handles mouse
// presses itself, which is why buildFace also puts an event filter on it.
QLabel* flashText(const QString& text, const WTextStyle& style)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, myColorTheme().text.resolve(isLightMode()).toQColor());
    label->setPalette(palette);
    return label;
}

} // namespace

FlashCard::PinLook FlashCard::resolvePinLook(bool pinned)
{
    const WColorTheme& colors = myColorTheme();
    return PinLook {
        .symbol = pinned ? QStringLiteral("star.fill") : QStringLiteral("star"),
        .color = (pinned ? colors.primary : colors.text.withOpacity(0.8)).resolve(isLightMode()),
    };
}

FlashCard::FlashCard(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_isFront(m_params.isFront)
    , m_flip(new WUiAnimation(kFlipMs, this))
{
    m_front = buildFace(true);
    m_back = buildFace(false);
    m_front->setVisible(m_isFront);
    m_back->setVisible(!m_isFront);
    connect(m_flip, &WUiAnimation::ticked, this, [this](double) { update(); });
    connect(m_flip, &WUiAnimation::completed, this, [this](bool) { finishFlip(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

WContainer* FlashCard::buildFace(bool isFront)
{
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const PinLook look = resolvePinLook(m_params.pinned);
    QPointer<FlashCard> self(this);
    // The star sits in a holder of its own so that it can be swapped when the pin changes.
    auto* star = new QWidget;
    auto* starLayout = new QVBoxLayout(star);
    starLayout->setContentsMargins(0, 0, 0, 0);
    starLayout->addWidget(new WIcon(look.symbol, 18, look.color), 0, Qt::AlignCenter);
    auto* pin = new WContainer({
        .child = star,
        .onTap =
            [self] {
                if (self && self->m_params.onTogglePin)
                    self->m_params.onTogglePin();
            },
        .size = 24_w,
        .radius = 999,
        .center = true,
    });
    pin->setObjectName(QStringLiteral("pin"));
    pin->setCursor(Qt::PointingHandCursor);
    column->addWidget(pin, 0, Qt::AlignRight);
    column->addStretch(1);
    const QString text
        = isFront ? m_params.card.question.value_or(QString()) : m_params.card.answer.value_or(QString());
    QLabel* label = flashText(text, texts.titleMedium);
    label->setObjectName(isFront ? QStringLiteral("question") : QStringLiteral("answer"));
    label->installEventFilter(this);
    column->addWidget(label);
    column->addStretch(1);
    if (isFront) {
        auto* hint = new WText(wTr(Msg::widgetsFlashCardTapToFlip),
            { .style = texts.mainbodySmall.copyWith({ .color = colors.text.withOpacity(0.4) }),
                .textAlign = WTextAlign::center });
        hint->setObjectName(QStringLiteral("hint"));
        column->addWidget(hint, 0, Qt::AlignHCenter);
    }
    auto* face = new WContainer({
        .child = content,
        .onTap =
            [self] {
                if (self)
                    self->handleFlip();
            },
        .radius = 20_r,
        .color = colors.neutral9,
        .boxShadow = myShadow().dropShadow1,
        .padding = QMarginsF(20_w, 16_h, 20_w, 20_h),
        .pressedOpacity = 1.0,
    });
    // The face goes into no layout of the card; place() sets its rectangle, and heightForWidth
    // asks it for its height.
    face->setParent(this);
    face->setObjectName(isFront ? QStringLiteral("front") : QStringLiteral("back"));
    if (isFront) {
        m_question = label;
        m_frontPin = pin;
    } else {
        m_answer = label;
        m_backPin = pin;
    }
    return face;
}

QWidget* FlashCard::pinButton() const
{
    return m_isFront ? m_frontPin.data() : m_backPin.data();
}

bool FlashCard::isFlipping() const
{
    return m_flip->isAnimating();
}

// A quarter of the way into a turn from the front, with value 0.25 and direction -1, this gives
// -45.
double FlashCard::angle() const
{
    return isFlipping() ? 180.0 * m_flip->value() * m_direction : 0.0;
}

void FlashCard::setPinned(bool pinned)
{
    if (pinned == m_params.pinned)
        return;
    m_params.pinned = pinned;
    const PinLook look = resolvePinLook(pinned);
    // Both faces carry a star, so both are changed, or the hidden one would show the old state
    // after the next turn.
    for (QWidget* pin : { m_frontPin.data(), m_backPin.data() }) {
        auto* box = qobject_cast<WContainer*>(pin);
        auto* old = box ? box->findChild<WIcon*>() : nullptr;
        if (!old || !old->parentWidget() || !old->parentWidget()->layout())
            continue;
        auto* icon = new WIcon(look.symbol, 18, look.color);
        // replaceWidget hands the old layout item to the caller, who has to delete it; the icon
        // widget itself is left over, so it is hidden now and deleted from the event loop.
        delete old->parentWidget()->layout()->replaceWidget(old, icon);
        old->hide();
        old->deleteLater();
    }
}

void FlashCard::handleFlip()
{
    // A tap during a turn ends that turn first, so the face named by m_isFront is live again
    // before its picture is taken.
    if (isFlipping())
        finishFlip();
    WContainer* from = m_isFront ? m_front : m_back;
    WContainer* to = m_isFront ? m_back : m_front;
    // Left while the front shows, right while the back does.
    m_direction = m_isFront ? -1 : 1;
    // The hidden face gets the current rectangle and a fresh layout now, so that its picture
    // matches the other in size and arrangement.
    to->setGeometry(from->geometry());
    if (to->layout())
        to->layout()->activate();
    m_fromPicture = from->grab();
    m_toPicture = to->grab();
    from->hide();
    to->hide();
    // Switched before the callback, so isFront() already names the new side when onFlip runs.
    m_isFront = !m_isFront;
    if (m_params.onFlip)
        m_params.onFlip();
    m_flip->setValue(0);
    m_flip->forward();
    update();
}

// Serves both a turn that ran out and one cut short by another tap, so it stops the animation
// itself before showing the live face.
void FlashCard::finishFlip()
{
    m_flip->stop();
    m_fromPicture = QPixmap();
    m_toPicture = QPixmap();
    m_front->setVisible(m_isFront);
    m_back->setVisible(!m_isFront);
    update();
}

void FlashCard::paintEvent(QPaintEvent*)
{
    if (!isFlipping() || m_fromPicture.isNull())
        return;
    const double degrees = angle();
    // The first half turns the old face away, the second brings the new one in.
    const bool firstHalf = std::abs(degrees) < 90;
    const QPixmap& picture = firstHalf ? m_fromPicture : m_toPicture;
    // The new face comes in from the far side and ends flat: at -135 degrees with direction -1 it
    // is drawn at -135 + 180 = 45, and at -180 it is drawn at 0.
    const double shown = firstHalf ? degrees : degrees - 180.0 * m_direction;
    const QRect face = m_front->geometry();
    const QPointF centre = QRectF(face).center();
    // QTransform applies the last call to a point first: the centre goes to the origin, the
    // picture turns there and then moves back. Without the two shifts it would swing about the
    // widget's left edge.
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(shown, Qt::YAxis);
    turn.translate(-centre.x(), -centre.y());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(turn);
    const qreal ratio = picture.devicePixelRatio();
    painter.drawPixmap(QRectF(face.topLeft(), QSizeF(picture.size()) / ratio), picture, QRectF(picture.rect()));
}

QSize FlashCard::sizeHint() const
{
    const int w = flashPx(kWidth * 1_w);
    return QSize(w, heightForWidth(w));
}

// The taller face decides, so a turn leaves the card's height alone. With a scale of 1, faces of
// 300 and 420 give 420, while 300 and 320 give the minimum of 351.
int FlashCard::heightForWidth(int width) const
{
    const int w = std::min(width, flashPx(kWidth * 1_w));
    const int front = m_front->hasHeightForWidth() ? m_front->heightForWidth(w) : m_front->sizeHint().height();
    const int back = m_back->hasHeightForWidth() ? m_back->heightForWidth(w) : m_back->sizeHint().height();
    return std::max({ flashPx(kMinFaceHeight * 1_h), front, back });
}

void FlashCard::resizeEvent(QResizeEvent*)
{
    place();
}

// Centres both faces at full height: at a scale of 1 a widget 750 wide gives a face 550 wide
// starting at x = 100, and one 400 wide is filled.
void FlashCard::place()
{
    const int w = std::min(width(), flashPx(kWidth * 1_w));
    const QRect face((width() - w) / 2, 0, w, height());
    m_front->setGeometry(face);
    m_back->setGeometry(face);
}

bool FlashCard::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a face's text turns the card unless it selected something.
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_press = mouse->globalPosition();
        m_pressed = mouse->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const double moved = (mouse->globalPosition() - m_press).manhattanLength();
        if (moved < QApplication::startDragDistance() && !label->hasSelectedText()) {
            QPointer<FlashCard> self(this);
            // Queued, so the label finishes handling this release before the turn hides it.
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        self->handleFlip();
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}
