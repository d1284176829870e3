/*
 * Lays out a settings card and paints its background. A constructor stacks either the rows that
 * buildRow() makes or one ready view in a column without gaps or margins. Painting stays with the
 * card itself: paintEvent() draws the rounded background, then the dividers at the row tops that
 * dividerYs() reads from the laid-out geometry. The look is resolved before the rows are built,
 * since they take their colours from it, and again at each paint.
 */
#include "account/settings/sp_card.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

int cardPx(double value)
{
    return int(std::lround(value));
}

// The forward arrow: a chevron of two strokes, centred in its box.
class SpCardArrow : public QWidget {
public:
    SpCardArrow(WColor color, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_color(color)
    {
        setObjectName(QStringLiteral("SpCardArrow"));
        setFixedSize(cardPx(SpCard::kArrowSize), cardPx(SpCard::kArrowBoxHeight));
        // Clicks pass through the arrow to the row beneath, which holds the tap handler.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = SpCard::kArrowSize;
        const QPointF centre(width() / 2.0, height() / 2.0);
        // A chevron a third of the box wide, half of it tall.
        const double halfHeight = side * 0.25;
        // With a side of 16 the chevron reaches 2.24 to each side of the centre and 4 up and down,
        // so it is 4.48 wide and 8 tall before the pen's width.
        const double halfWidth = side * 0.14;
        QPainterPath path;
        path.moveTo(centre + QPointF(-halfWidth, -halfHeight));
        path.lineTo(centre + QPointF(halfWidth, 0));
        path.lineTo(centre + QPointF(-halfWidth, halfHeight));
        QPen pen(m_color.toQColor(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(path);
    }

private:
    WColor m_color;
};

// Turns a row part into a widget. A ready view is returned as it is and `style` is ignored; a text
// becomes a label of at most two lines. buildRow() names the result at once, so a view must not be
// null.
QWidget* contentView(const SpCardContent& content, const WTextStyle& style)
{
    if (const auto* view = std::get_if<QWidget*>(&content))
        return *view;
    return new WText(
        std::get<QString>(content), { .style = style, .maxLines = 2, .overflow = WTextOverflow::ellipsis });
}

} // namespace

SpCard::Look SpCard::resolveLook()
{
    const WColorTheme& colors = myColorTheme();
    return Look {
        .card = theming(WColor(WColors::white), WColor(0xFF1C1C1E)),
        .divider = colors.divider,
        .title = colors.text,
        .trailing = colors.text.withOpacity(0.4),
    };
}

SpCard::SpCard(QList<SpCardItem> items, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook())
{
    setObjectName(QStringLiteral("SpCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (SpCardItem& item : items) {
        QWidget* row = buildRow(std::move(item));
        m_rows.append(row);
        column->addWidget(row);
    }
}

SpCard::SpCard(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook())
{
    setObjectName(QStringLiteral("SpCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (child)
        column->addWidget(child);
}

QWidget* SpCard::buildRow(SpCardItem item)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("SpCardItem"));
    // The whole row answers a click, its empty parts included.
    row->setAttribute(Qt::WA_NoSystemBackground);
    // A row without a handler gets neither the hand cursor nor the tap tracker.
    if (item.onTap) {
        row->setCursor(Qt::PointingHandCursor);
        WTapTracker::attach(row, { .onTap = std::move(item.onTap), .tag = QStringLiteral("SpCardItem") });
    }
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(
        cardPx(kHorizontalPadding), cardPx(kVerticalPadding), cardPx(kHorizontalPadding), cardPx(kVerticalPadding));
    line->setSpacing(cardPx(8));

    // The destructive colour reaches a title given as text; a ready view is not restyled.
    const WTextStyle body
        = myTextTheme().mainbodyLarge.copyWith({ .color = item.isDestructive ? kDestructive : m_look.title });
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(cardPx(2));
    QWidget* title = contentView(item.title, body);
    title->setObjectName(QStringLiteral("SpCardItemTitle"));
    texts->addWidget(title);
    if (item.subtitle) {
        const WTextStyle secondary = myTextTheme().mainbodySmall.copyWith({ .color = m_look.title.withOpacity(0.5) });
        QWidget* subtitle = contentView(*item.subtitle, secondary);
        subtitle->setObjectName(QStringLiteral("SpCardItemSubtitle"));
        texts->addWidget(subtitle);
    }
    line->addLayout(texts, 1);

    // `showArrow` isn't read here: leaving the trailing part out is what brings the arrow. A row
    // that should end with nothing passes an empty widget instead.
    if (!item.trailing) {
        line->addWidget(new SpCardArrow(m_look.trailing), 0, Qt::AlignVCenter);
    } else if (const auto* view = std::get_if<QWidget*>(&*item.trailing)) {
        line->addWidget(
            WIconStyle::apply(*view, { .size = kArrowSize, .color = m_look.trailing }), 0, Qt::AlignVCenter);
    } else {
        auto* trailing = new QHBoxLayout;
        trailing->setContentsMargins(0, 0, 0, 0);
        trailing->setSpacing(cardPx(4));
        auto* text = new WText(std::get<QString>(*item.trailing),
            { .style = myTextTheme().mainbodyMedium.copyWith({ .color = m_look.trailing }), .maxLines = 1 });
        text->setObjectName(QStringLiteral("SpCardItemTrailing"));
        trailing->addWidget(text, 0, Qt::AlignVCenter);
        if (item.showArrow)
            trailing->addWidget(new SpCardArrow(m_look.trailing), 0, Qt::AlignVCenter);
        line->addLayout(trailing);
    }
    return row;
}

QList<int> SpCard::dividerYs() const
{
    QList<int> ys;
    // Starts at 1 because the first row has no line above it. Rows touch, so three rows 44 high
    // give 44 and 88. With a child, or with a single row, the list is empty.
    for (qsizetype i = 1; i < m_rows.size(); ++i)
        ys.append(m_rows[i]->geometry().top());
    return ys;
}

void SpCard::paintEvent(QPaintEvent*)
{
    m_look = resolveLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.card.toQColor());
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Without antialiasing the one-pixel line stays sharp instead of spreading over two pixel
    // rows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_look.divider.toQColor(), 1));
    // Both ends are included: in a card 300 wide the line runs from x 16 to 283, leaving 16 pixels
    // free on each side.
    for (const int y : dividerYs())
        painter.drawLine(cardPx(kHorizontalPadding), y, width() - cardPx(kHorizontalPadding) - 1, y);
}
