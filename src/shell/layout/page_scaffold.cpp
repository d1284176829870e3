/*
 * Arranges a page's bar, body, bottom sheet and floating button by hand, without a QLayout. The
 * constructor adopts the parts, and place() sets their geometry then and again after each resize
 * or layout request. The sheet and the button lie over the body and do not shrink it.
 */
#include "shell/layout/page_scaffold.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Height for width comes first, then a fixed height, then the hint. A widget fixed at 56 px thus
// gives 56 even if its hint says otherwise.
int heightAt(const QWidget* widget, int width)
{
    if (widget->hasHeightForWidth())
        return widget->heightForWidth(width);
    if (widget->minimumHeight() == widget->maximumHeight())
        return widget->minimumHeight();
    return widget->sizeHint().height();
}

} // namespace

PageScaffold::PageScaffold(Params params, QWidget* parent)
    : QWidget(parent)
    , m_appBar(params.appBar)
    , m_body(params.body)
    , m_floatingButton(params.floatingButton)
    , m_bottomSheet(params.bottomSheet)
    , m_location(params.floatingButtonLocation.value_or(PageFloatingButtonLocation::endFloat))
    , m_resizeToAvoidBottomInset(params.resizeToAvoidBottomInset)
    , m_background(params.background)
{
    // Stacked bottom first: the body, the sheet over it, the bar, the button over all.
    for (QWidget* part : { params.body, params.bottomSheet, params.appBar, params.floatingButton }) {
        if (!part)
            continue;
        // Must be read before setParent, which hides the widget. A new widget that was merely
        // never shown lacks the explicit flag and is shown below; one the caller hid on purpose
        // stays hidden.
        const bool explicitlyHidden = part->isHidden() && part->testAttribute(Qt::WA_WState_ExplicitShowHide);
        part->setParent(this);
        part->raise();
        if (!explicitlyHidden)
            part->show();
    }
    place();
}

QSize PageScaffold::sizeHint() const
{
    QSize hint(0, 0);
    // The sheet and the button overlap the body, so they add nothing to the hint; the width comes
    // from the body alone.
    if (m_appBar)
        hint.rheight() += heightAt(m_appBar, m_appBar->sizeHint().width());
    if (m_body) {
        const QSize body = m_body->sizeHint();
        hint.rwidth() = std::max(hint.width(), body.width());
        hint.rheight() += std::max(0, body.height());
    }
    return hint;
}

QSize PageScaffold::minimumSizeHint() const
{
    return QSize(0, 0);
}

bool PageScaffold::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Parts asking for new geometry post a layout request to this view.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        place();
    return handled;
}

void PageScaffold::paintEvent(QPaintEvent*)
{
    if (m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background.toQColor());
}

void PageScaffold::place()
{
    const int w = width();
    const int h = height();
    int top = 0;
    if (m_appBar) {
        // The cap keeps the bar inside a very low page: at a height of 40 a 56 px bar gets 40 and
        // the body 0. At 800 the body starts at 56 and is 744 high.
        top = std::min(h, heightAt(m_appBar, w));
        m_appBar->setGeometry(0, 0, w, top);
    }
    if (m_body)
        m_body->setGeometry(0, top, w, std::max(0, h - top));
    int sheetHeight = 0;
    if (m_bottomSheet) {
        sheetHeight = std::min(h, heightAt(m_bottomSheet, w));
        m_bottomSheet->setGeometry(0, h - sheetHeight, w, sheetHeight);
    }
    if (m_floatingButton) {
        const QSize size = m_floatingButton->sizeHint().expandedTo(m_floatingButton->minimumSize());
        const int margin = int(kFloatingButtonMargin);
        int x = w - margin - size.width();
        if (m_location == PageFloatingButtonLocation::centerFloat)
            x = (w - size.width()) / 2;
        else if (m_location == PageFloatingButtonLocation::startFloat)
            x = margin;
        int y = h - margin - size.height();
        // Over a bottom sheet the button straddles the sheet's top edge.
        if (sheetHeight > 0)
            y = std::min(y, h - sheetHeight - size.height() / 2);
        m_floatingButton->setGeometry(x, y, size.width(), size.height());
    }
}
