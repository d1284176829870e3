/*
 * Shows a question as a bubble at the right edge of its row, and a card with an icon, a title and
 * a description. `ChatInput` resolves its look once and gives the painted bubble a copy;
 * `bubbleSize` works out the bubble's size for a given row width, and `place` applies it on each
 * resize. Both painted boxes are inset from their widgets to leave room for the shadow, so layout
 * margins and paint insets have to be changed together.
 */
#include "chat/views/chat_bubbles.h"

#include "chat/views/t_chat_text_field.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

int chatBubblePx(double value)
{
    return int(std::lround(value));
}

// A rounded box whose bottom-right corner is square.
QPainterPath chatBubblePath(const QRectF& box, double radius)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(box, radius, radius);
    // Fills the corner that the rounding cut off: with radius 16, the last 16 by 16 pixels at the
    // bottom right. The winding fill keeps the overlap solid, and `simplified` merges both shapes
    // into one outline.
    path.addRect(QRectF(box.right() - radius, box.bottom() - radius, radius, radius));
    return path.simplified();
}

class ChatQuestionBubble : public QWidget {
public:
    explicit ChatQuestionBubble(ChatBubbleLook look)
        : m_look(std::move(look))
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A widget cannot paint outside its own rectangle, so the shadow needs this margin. A 200
        // by 60 widget gets a 188 by 50 box.
        const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -8);
        WBoxShadowPainter::paint(painter, box, m_look.radius, m_look.shadows);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.fill.toQColor());
        painter.drawPath(chatBubblePath(box, m_look.radius));
    }

private:
    ChatBubbleLook m_look;
};

} // namespace

ChatBubbleLook ChatInput::resolveLook()
{
    return { .radius = 16,
        .fill = theming(myColorTheme().neutral9, myColorTheme().neutral7),
        .shadows = myShadow().dropShadow1,
        .padding = WScreenUtil::instance().w(12) };
}

ChatInput::ChatInput(const ChatRecordModel& record, std::function<void()> onLongPress, QWidget* parent)
    : QWidget(parent)
    , m_onLongPress(std::move(onLongPress))
    , m_look(resolveLook())
{
    m_bubble = new ChatQuestionBubble(m_look);
    m_bubble->setParent(this);
    auto* layout = new QVBoxLayout(m_bubble);
    const int pad = chatBubblePx(m_look.padding);
    // The added 6, 2, 6 and 8 repeat the insets of the painted box, so the padding counts from its
    // visible edge. A pad of 12 gives 18 at the sides, 11 above and 17 below.
    layout->setContentsMargins(pad + 6, pad * 3 / 4 + 2, pad + 6, pad * 3 / 4 + 8);
    m_text = new QLabel(record.input.value_or(QString()));
    m_text->setObjectName(QStringLiteral("question"));
    m_text->setWordWrap(true);
    // Markup typed into a question is shown as it stands instead of being rendered.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setContextMenuPolicy(Qt::NoContextMenu);
    const WTextStyle style = myTextTheme().mainbodyMedium;
    m_text->setFont(style.toFont());
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, style.color.value_or(myColorTheme().text).toQColor());
    m_text->setPalette(palette);
    m_text->installEventFilter(this);
    layout->addWidget(m_text);
    // The width of the longest line without wrapping; the huge rectangle keeps it from being
    // limited. It is measured once, for the text set above.
    m_naturalWidth = m_text->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, m_text->text()).width();
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

QString ChatInput::text() const
{
    return m_text->text();
}

QSize ChatInput::bubbleSize(int width) const
{
    const double cap = chatBubbleMaxWidth(WStyleUtils::getCurrentWidth(this), double(width));
    const QMargins margins = m_bubble->layout()->contentsMargins();
    const int horizontal = margins.left() + margins.right();
    // Short text gets a bubble that fits, long text wraps at the cap. With margins of 36 and a cap
    // of 300, a text 100 wide gives 138 and one 500 wide gives 300; an empty text still gets 44.
    const int w = std::min(chatBubblePx(cap), std::max(m_naturalWidth + horizontal + 2, horizontal + 8));
    // A layout without a height for this width reports no positive value, and the size hint is
    // used instead.
    const int h = m_bubble->layout()->heightForWidth(w) > 0 ? m_bubble->layout()->heightForWidth(w)
                                                            : m_bubble->sizeHint().height();
    return { w, h };
}

QSize ChatInput::sizeHint() const
{
    const int w = width() > 0 ? width() : int(std::lround(WStyleUtils::getCurrentWidth(this)));
    return { w, heightForWidth(w) };
}

void ChatInput::place()
{
    const QSize size = bubbleSize(width());
    // A bubble 138 wide in a row of 400 starts at x 262.
    m_bubble->setGeometry(width() - size.width(), 0, size.width(), size.height());
}

void ChatInput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ChatInput::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted so that the event does not travel on to the parent widget.
    event->accept();
    if (m_onLongPress)
        m_onLongPress();
}

bool ChatInput::eventFilter(QObject* watched, QEvent* event)
{
    // A context menu request on the text arrives at the label first, so it is caught here;
    // `contextMenuEvent` serves the rest of the row. Returning true keeps the label from handling
    // it too.
    if (watched == m_text && event->type() == QEvent::ContextMenu) {
        if (m_onLongPress)
            m_onLongPress();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

EmptySourceCard::EmptySourceCard(QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WCardTheme& card = myTheme().cardTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(
        chatBubblePx(screen.w(16)), chatBubblePx(screen.h(14)), chatBubblePx(screen.w(16)), chatBubblePx(screen.h(8)));
    column->setSpacing(chatBubblePx(screen.h(8)));
    auto* row = new QHBoxLayout;
    row->setSpacing(chatBubblePx(screen.w(8)));
    const WColor textColor = card.titleStyle.color.value_or(myColorTheme().text);
    row->addWidget(new WIcon(QStringLiteral("safari.slash"), screen.w(18), textColor));
    row->addWidget(
        new WText(kTitle, { .style = card.titleStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis }), 1);
    column->addLayout(row);
    auto* description = new WText(kDescription, { .style = card.contentStyle });
    auto* area = new QWidget;
    // The fixed height keeps the card's size independent of the description's length; the text
    // sits at the top of the area.
    area->setFixedHeight(chatBubblePx(screen.h(50)));
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(wWithOpacity(description, 0.8), 0, Qt::AlignTop);
    column->addWidget(area);
}

void EmptySourceCard::paintEvent(QPaintEvent*)
{
    // Read on each paint, so a repaint picks up the current theme, whereas the question bubble
    // keeps the look it was built with.
    const WCardTheme& card = myTheme().cardTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
    WBoxShadowPainter::paint(painter, box, card.borderRadius.radius, myShadow().dropShadow1);
    painter.setPen(Qt::NoPen);
    // The card theme keeps a white card in both modes; the dark page takes a dark card.
    painter.setBrush(theming(card.backgroundColor, myColorTheme().neutral7).toQColor());
    painter.drawRoundedRect(box, card.borderRadius.radius, card.borderRadius.radius);
}
