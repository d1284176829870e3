/*
 * Lays widgets out along one axis through a QBoxLayout. The constructor drops null children, puts
 * fixed-size gap boxes between the rest and calls build once, which shares out the free room by
 * stretch factors. A share set by wExpanded is read at that moment, so it must be set before the
 * child is handed to a flex. The named constructors pass their options on to the same constructor.
 */
#include "ui_kit/widgets/w_flex.h"

#include <QBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kFlexProperty[] = "_w_flex";

// Leading and trailing swap sides in a right-to-left layout. An empty alignment, used for stretch,
// lets the child fill the cross axis.
Qt::Alignment crossAlignment(Qt::Orientation direction, WCrossAxisAlignment alignment)
{
    const bool column = direction == Qt::Vertical;
    switch (alignment) {
    case WCrossAxisAlignment::start:
        return column ? Qt::AlignLeading : Qt::AlignTop;
    case WCrossAxisAlignment::end:
        return column ? Qt::AlignTrailing : Qt::AlignBottom;
    case WCrossAxisAlignment::center:
        return column ? Qt::AlignHCenter : Qt::AlignVCenter;
    case WCrossAxisAlignment::stretch:
        break;
    }
    return {};
}

int roundedLength(double length)
{
    return std::max(0, int(std::lround(length)));
}

} // namespace

WSizedBox::WSizedBox(double width, double height, QWidget* parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
{
    setFixedSize(roundedLength(width), roundedLength(height));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A flex below 1 is raised to 1, so a child passed here counts as expanded. Null comes back as
// null.
QWidget* wExpanded(QWidget* child, int flex)
{
    if (child)
        child->setProperty(kFlexProperty, std::max(1, flex));
    return child;
}

int wFlexOf(const QWidget* child)
{
    return child ? child->property(kFlexProperty).toInt() : 0;
}

WFlex::WFlex(Qt::Orientation direction, QList<QWidget*> children, const WFlexOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_direction(direction)
    , m_options(options)
{
    // Must come before the gaps go in: a, null, b with a gap of 8 gives a, 8, b and not two gaps
    // in a row.
    children.removeAll(nullptr);
    const bool column = direction == Qt::Vertical;
    const double gap = options.gap;
    m_children = wInsertGaps(children, gap,
        [this, gap, column]() -> QWidget* { return new WSizedBox(column ? 0 : gap, column ? gap : 0, this); });
    if (!options.key.isEmpty())
        setObjectName(options.key);
    build();
}

void WFlex::build()
{
    const bool column = m_direction == Qt::Vertical;
    m_layout = new QBoxLayout(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Free room goes to expanded children when there are any; otherwise the
    // main-axis alignment places it with stretches around the children.
    const bool anyExpanded
        = std::any_of(m_children.cbegin(), m_children.cend(), [](const QWidget* w) { return wFlexOf(w) > 0; });
    const WMainAxisAlignment main = m_options.mainAxisAlignment;
    // Gap boxes count as children here, so spaceBetween also puts a stretch on both sides of each
    // gap.
    const qsizetype n = m_children.size();
    auto stretch = [this, anyExpanded](int factor) {
        if (!anyExpanded)
            m_layout->addStretch(factor);
    };

    if (main == WMainAxisAlignment::end || main == WMainAxisAlignment::center || main == WMainAxisAlignment::spaceAround
        || main == WMainAxisAlignment::spaceEvenly)
        stretch(1);
    const Qt::Alignment cross = crossAlignment(m_direction, m_options.crossAxisAlignment);
    for (qsizetype i = 0; i < n; ++i) {
        QWidget* child = m_children[i];
        // The factor is 0 for a plain child; factors 1 and 2 share the free room one to two.
        m_layout->addWidget(child, wFlexOf(child), cross);
        if (i + 1 == n)
            break;
        // With three children, no gap and 60 pixels free, spaceAround has factors 1, 2, 2, 1 and
        // leaves 10, 20, 20, 10; spaceEvenly leaves 15 four times.
        if (main == WMainAxisAlignment::spaceBetween || main == WMainAxisAlignment::spaceEvenly)
            stretch(1);
        else if (main == WMainAxisAlignment::spaceAround)
            stretch(2);
    }
    // A lone child under spaceBetween has no neighbour to be pushed from, so the room goes after
    // it.
    if (main == WMainAxisAlignment::start || main == WMainAxisAlignment::center
        || main == WMainAxisAlignment::spaceAround || main == WMainAxisAlignment::spaceEvenly
        || (main == WMainAxisAlignment::spaceBetween && n < 2))
        stretch(1);

    // Maximum makes the size hint the upper limit, along the main axis only.
    if (m_options.mainAxisSize == WMainAxisSize::min) {
        QSizePolicy policy = sizePolicy();
        if (column)
            policy.setVerticalPolicy(QSizePolicy::Maximum);
        else
            policy.setHorizontalPolicy(QSizePolicy::Maximum);
        setSizePolicy(policy);
    }
}

WColumn::WColumn(QList<QWidget*> children, const WFlexOptions& options, QWidget* parent)
    : WFlex(Qt::Vertical, std::move(children), options, parent)
{ }

// The column comes back without a parent, so a layout or the caller has to take it over.
WColumn* WColumn::start(QList<QWidget*> children, const WColumnStartOptions& o)
{
    return new WColumn(std::move(children),
        { .crossAxisAlignment = o.crossAxisAlignment,
            .mainAxisAlignment = o.mainAxisAlignment,
            .mainAxisSize = o.mainAxisSize,
            .gap = o.gap,
            .key = o.key });
}

WColumn* WColumn::center(QList<QWidget*> children, const WColumnCenterOptions& o)
{
    return new WColumn(std::move(children),
        { .crossAxisAlignment = o.crossAxisAlignment,
            .mainAxisAlignment = o.mainAxisAlignment,
            .mainAxisSize = o.mainAxisSize,
            .gap = o.gap });
}

WColumn* WColumn::end(QList<QWidget*> children, const WColumnEndOptions& o)
{
    // The stretch goes before the children and pushes them to the bottom, unless an expanded child
    // takes the room.
    return new WColumn(std::move(children),
        { .crossAxisAlignment = o.crossAxisAlignment,
            .mainAxisAlignment = WMainAxisAlignment::end,
            .mainAxisSize = o.mainAxisSize,
            .gap = o.gap });
}

WRow::WRow(QList<QWidget*> children, const WFlexOptions& options, QWidget* parent)
    : WFlex(Qt::Horizontal, std::move(children), options, parent)
{ }

WRow* WRow::center(QList<QWidget*> children, const WRowCenterOptions& o)
{
    return new WRow(std::move(children),
        { .crossAxisAlignment = o.crossAxisAlignment,
            .mainAxisAlignment = o.mainAxisAlignment,
            .mainAxisSize = o.mainAxisSize,
            .gap = o.gap });
}

WRow* WRow::start(QList<QWidget*> children, double gap)
{
    return new WRow(std::move(children),
        { .crossAxisAlignment = WCrossAxisAlignment::start,
            .mainAxisAlignment = WMainAxisAlignment::start,
            .mainAxisSize = WMainAxisSize::max,
            .gap = gap });
}

// In a left-to-right layout the children end up at the right, each resting on the bottom edge.
WRow* WRow::end(QList<QWidget*> children)
{
    return new WRow(std::move(children),
        { .crossAxisAlignment = WCrossAxisAlignment::end,
            .mainAxisAlignment = WMainAxisAlignment::end,
            .mainAxisSize = WMainAxisSize::max,
            .gap = 0 });
}
