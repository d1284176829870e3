/*
 * Shows a list that creates its item views lazily and sizes its own scrolled content. Show, resize
 * and scroll bar changes lead to buildMore(), which appends separators and items to the box layout
 * and adds up their lengths in m_builtExtent until enough is covered. After a pass that built
 * something, layOutContent() fits the content widget and the scroll range to the result.
 * Shrink-wrapped and non-scrolling lists skip the wait: start() builds them whole.
 */
#include "ui_kit/widgets/w_list_view.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"
#include "ui_kit/widgets/w_flex.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to whole pixels and turns negative lengths into 0: 12.5 gives 13, -3 gives 0.
int listViewPx(double length)
{
    return std::max(0, int(std::lround(length)));
}

} // namespace

WListViewBase::WListViewBase(int count, WListViewOptions options, QWidget* parent)
    : QScrollArea(parent)
    , m_count(std::max(0, count))
    , m_options(std::move(options))
    , m_content(new QWidget)
{
    const bool vertical = m_options.scrollDirection == Qt::Vertical;
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    if (!m_options.key.isEmpty())
        setObjectName(m_options.key);

    QBoxLayout::Direction direction;
    if (vertical)
        direction = m_options.reverse ? QBoxLayout::BottomToTop : QBoxLayout::TopToBottom;
    else
        direction = m_options.reverse ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight;
    m_layout = new QBoxLayout(direction, m_content);
    m_layout->setSpacing(0);
    const QMarginsF padding = m_options.padding.value_or(QMarginsF());
    m_layout->setContentsMargins(listViewPx(padding.left()), listViewPx(padding.top()), listViewPx(padding.right()), listViewPx(padding.bottom()));
    // Packs the items at the start: the top, or the bottom when reversed.
    m_layout->addStretch(1);
    setWidget(m_content);
    // Has to follow setWidget(), which switches the background fill of the widget it takes on.
    m_content->setAutoFillBackground(false);

    setHorizontalScrollBarPolicy(vertical || !scrollable() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(!vertical || !scrollable() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // layOutContent() can move the bar too, so this may call buildMore() from within its own last
    // step; by then m_building is false again and the extent check ends the recursion.
    connect(bar, &QScrollBar::valueChanged, this, [this] { buildMore(); });
    // Emitted for the user's actions on the bar, not for setValue(), so repositioning in
    // layOutContent() leaves the focus alone.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { dismissKeyboard(); });

    // Scroll areas expand by default; Preferred makes the length follow sizeHint() instead of
    // claiming spare room.
    if (m_options.shrinkWrap) {
        QSizePolicy policy = sizePolicy();
        if (vertical)
            policy.setVerticalPolicy(QSizePolicy::Preferred);
        else
            policy.setHorizontalPolicy(QSizePolicy::Preferred);
        setSizePolicy(policy);
    }
}

bool WListViewBase::scrollable() const
{
    return m_options.physics.value_or(WScrollPhysics::platform) != WScrollPhysics::neverScrollable;
}

QWidget* WListViewBase::buildSeparator(int index)
{
    // A builder may return null for some index; that place then gets the plain gap box.
    if (m_options.separatorBuilder) {
        if (QWidget* separator = m_options.separatorBuilder(index))
            return separator;
    }
    const double gap = m_options.gap.value_or(0);
    return m_options.scrollDirection == Qt::Vertical ? new WSizedBox(0, gap) : new WSizedBox(gap, 0);
}

void WListViewBase::append(QWidget* view)
{
    // The stretch added in the constructor stays last, so views go in just before it.
    m_layout->insertWidget(m_layout->count() - 1, view);
}

double WListViewBase::extentOf(QWidget* view) const
{
    // From the view's own hints: a view just added to a shown list is still
    // hidden, and a layout item would count it as empty.
    const QSize hint = view->sizeHint();
    // A view without a hint reports -1, which counts as 0 before its minimum and maximum apply.
    if (m_options.scrollDirection == Qt::Horizontal)
        return std::clamp(std::max(hint.width(), 0), view->minimumWidth(), view->maximumWidth());
    const QMargins margins = m_layout->contentsMargins();
    const int width = std::max(0, viewport()->width() - margins.left() - margins.right());
    const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : hint.height();
    return std::clamp(std::max(height, 0), view->minimumHeight(), view->maximumHeight());
}

// Must be called from the subclass constructor once its members are set: buildItem() is virtual
// and cannot be reached from the base constructor.
void WListViewBase::start()
{
    // Lists that show everything build everything now; the others wait for
    // their size.
    if (m_options.shrinkWrap || !scrollable())
        buildMore();
}

void WListViewBase::buildMore()
{
    // Building an item may trigger events that lead back here; the flag keeps a nested call from
    // building the same index twice.
    if (m_building || m_items.size() >= m_count)
        return;
    const bool vertical = m_options.scrollDirection == Qt::Vertical;
    const bool all = m_options.shrinkWrap || !scrollable();
    const QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // Reversed lists start at the bar's maximum, so the distance is taken from there: maximum 1000
    // and value 900 mean 100 scrolled.
    const double scrolled = m_options.reverse ? bar->maximum() - bar->value() : bar->value();
    const double visible = vertical ? viewport()->height() : viewport()->width();
    const double needed = scrolled + visible + m_options.cacheExtent.value_or(kDefaultCacheExtent);

    m_building = true;
    bool grew = false;
    try {
        // With a 600 px view, nothing scrolled and the default 250 ahead, 850 is needed. Items of
        // 100 with gaps of 10 reach 760 after seven, so an eighth is built and the extent ends at
        // 870.
        while (m_items.size() < m_count && (all || m_builtExtent < needed)) {
            const int index = int(m_items.size());
            if (index > 0) {
                QWidget* separator = buildSeparator(index - 1);
                m_separators.append(separator);
                append(separator);
                m_builtExtent += extentOf(separator);
            }
            QWidget* item = buildItem(index);
            if (!item)
                item = new QWidget; // an item that builds nothing still takes its place
            m_items.append(item);
            append(item);
            m_builtExtent += extentOf(item);
            grew = true;
        }
    } catch (const std::exception& e) {
        // Items are built from event handlers too, where no exception may go on:
        // the list stops at the item that failed.
        const QString message = dynamic_cast<const WException*>(&e) ? static_cast<const WException&>(e).toString()
                                                                    : QString::fromUtf8(e.what());
        WLogger(QStringLiteral("WListView")).error(QStringLiteral("item failed to build: ") + message);
        // Lowering the count makes the check at the top return from now on, so the failed item is
        // not tried again and itemCount() reports what was built.
        m_count = int(m_items.size());
    }
    m_building = false;
    if (grew) {
        layOutContent();
        // The size hint has grown with the items, so the surrounding layout has to ask for it
        // again.
        if (m_options.shrinkWrap)
            updateGeometry();
    }
}

QSize WListViewBase::contentHint() const
{
    return m_layout->totalSizeHint();
}

void WListViewBase::layOutContent()
{
    const bool vertical = m_options.scrollDirection == Qt::Vertical;
    const QSize room = viewport()->size();
    QSize size;
    if (vertical) {
        // Wrapping items need a height computed for the real width. The content is never shorter
        // than the viewport, which gives the stretch room to push the items to the start.
        const int height
            = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(room.width()) : contentHint().height();
        size = QSize(room.width(), std::max(height, room.height()));
    } else {
        size = QSize(std::max(contentHint().width(), room.width()), room.height());
    }
    // Reversed lists grow away from their end: keep the view where it was
    // measured from that end.
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // Read before the resize, which can change the range. With maximum 400 and value 300 this is
    // 100; if the maximum grows to 700, the value becomes 600 and the same items stay in view.
    const int fromEnd = bar->maximum() - bar->value();
    if (m_content->size() != size)
        m_content->resize(size);
    // The scroll area sets the same range once it sees the resize, which a
    // hidden view only gets when shown.
    bar->setRange(0, std::max(0, vertical ? size.height() - room.height() : size.width() - room.width()));
    if (m_options.reverse)
        bar->setValue(bar->maximum() - fromEnd);
}

QSize WListViewBase::sizeHint() const
{
    if (!m_options.shrinkWrap)
        return QScrollArea::sizeHint();
    const QMargins frame = contentsMargins();
    return contentHint() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

QSize WListViewBase::minimumSizeHint() const
{
    // A list that can't scroll would hide whatever is cut off, so its full size is also its
    // minimum.
    if (m_options.shrinkWrap && !scrollable())
        return sizeHint();
    return QScrollArea::minimumSizeHint();
}

void WListViewBase::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Goes before buildMore(), which reads the scroll range and the viewport size to decide how
    // much is needed.
    layOutContent();
    buildMore();
}

void WListViewBase::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    layOutContent();
    buildMore();
}

void WListViewBase::wheelEvent(QWheelEvent* event)
{
    if (!scrollable()) {
        event->ignore(); // for the views around it
        return;
    }
    dismissKeyboard();
    QScrollArea::wheelEvent(event);
}

void WListViewBase::dismissKeyboard()
{
    if (m_options.keyboardDismissBehavior.value_or(WKeyboardDismissBehavior::manual)
        != WKeyboardDismissBehavior::onDrag)
        return;
    QWidget* focused = QApplication::focusWidget();
    // Only a focused view in this window that takes text input loses focus; a focused button keeps
    // it.
    if (focused && focused->window() == window() && focused->testAttribute(Qt::WA_InputMethodEnabled))
        focused->clearFocus();
}
