/*
 * Lays out a sub page's header as a fixed-height control row with an optional padded title below
 * it. The lengths are gathered in one method that runs at construction, on a change of the screen
 * metrics and on each resize, because the title's side padding depends on the window's width as
 * well as on the scale. The back button at the end is the shared hover button with its size and
 * icon filled in.
 */
#include "shell/layout/mac_desktop_nav_header.h"

#include "kit/theme/w_screen_util.h"
#include "shell/layout/mac_desktop_content.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to whole pixels and turns a negative length into 0, as a fixed height must not be
// negative.
int navHeaderPx(double length)
{
    return std::max(0, int(std::lround(length)));
}

} // namespace

MacDesktopNavHeader::MacDesktopNavHeader(QWidget* leading, QWidget* actions, QWidget* title, QWidget* parent)
    : QWidget(parent)
    , m_leading(leading)
    , m_actions(actions)
    , m_title(title)
{
    m_row = new QWidget;
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignVCenter);
    // The stretch stands even without leading or actions, so a lone actions widget still ends up
    // at the right.
    row->addStretch(1);
    if (actions)
        row->addWidget(actions, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_row);
    if (title) {
        m_titleBox = new QWidget;
        auto* box = new QVBoxLayout(m_titleBox);
        box->setSpacing(0);
        box->addWidget(title);
        column->addWidget(m_titleBox);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyMetrics();
    connect(&WScreenUtil::instance(), &WScreenUtil::metricsChanged, this, &MacDesktopNavHeader::applyMetrics);
}

QMarginsF MacDesktopNavHeader::titlePaddingFor(const QWidget* context)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    // In a window 1120 points wide the extra inset is 52 w, so each side gets 24 w plus 52 w.
    const double side = screen.w(24) + MacDesktopContent::narrowContentExtraHorizontalInsetFor(context);
    return QMarginsF(side, screen.h(4), side, screen.h(6));
}

void MacDesktopNavHeader::applyMetrics()
{
    m_row->setFixedHeight(navHeaderPx(MacDesktopContent::navHeight()));
    // Without a title the row's height is the sole thing to update, and there is no box to pad.
    if (!m_titleBox)
        return;
    const QMarginsF padding = titlePaddingFor(this);
    const QMargins margins(navHeaderPx(padding.left()), navHeaderPx(padding.top()), navHeaderPx(padding.right()), navHeaderPx(padding.bottom()));
    // This also runs from resizeEvent, so unchanged margins are left alone to avoid a needless new
    // layout pass.
    if (m_titleBox->layout()->contentsMargins() != margins)
        m_titleBox->layout()->setContentsMargins(margins);
}

void MacDesktopNavHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The title's padding follows the window's width.
    applyMetrics();
}

MacEmbeddedNavLeading::MacEmbeddedNavLeading(std::function<void()> onTap, QWidget* parent)
    : MacHoverIconButton(WScreenUtil::instance().w(32), MacNavIcon::backChevron, std::move(onTap), parent)
{ }

// Hides the base's version that takes a size. The 32 w here must match the size the constructor
// passes, or this look would differ from the one painted.
MacHoverIconButtonLook MacEmbeddedNavLeading::resolveLook()
{
    return MacHoverIconButton::resolveLook(WScreenUtil::instance().w(32));
}
