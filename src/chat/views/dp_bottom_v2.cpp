/*
 * Stacks an optional top view over the chat input group and paints the theme's background behind
 * both.
 */
#include "chat/views/dp_bottom_v2.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_device_utils.h"

#include <QBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

int dpBottomPx(double value)
{
    return int(std::lround(value));
}

} // namespace

double DpBottomV2::bottomPadding(bool tablet, double safeArea)
{
    // On a phone a safe area of 0 gives 10 and one of 34 gives 34; a tablet adds 12 scaled units
    // to either.
    return (tablet ? WScreenUtil::instance().h(12) : 0) + std::max(safeArea, 10.0);
}

DpBottomV2::DpBottomV2(Params params, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, dpBottomPx(bottomPadding(WDeviceUtils::isTablet(), 0)));
    m_column->setSpacing(0);
    m_group = new ChatGroupV2(std::move(params.group));
    auto* groupBox = new QVBoxLayout;
    groupBox->setContentsMargins(dpBottomPx(params.padding.left()), dpBottomPx(params.padding.top() + screen.h(8)),
        dpBottomPx(params.padding.right()), dpBottomPx(params.padding.bottom() + screen.h(10)));
    groupBox->addWidget(m_group);
    m_column->addLayout(groupBox);
    // Must be set before setTopView(), which reads it to indent the view.
    m_sidePadding = params.padding;
    setTopView(params.topView);
}

void DpBottomV2::setTopView(QWidget* view)
{
    // Without this check, passing the current view again would schedule it for deletion and then
    // keep using it.
    if (m_topView == view)
        return;
    if (m_topView)
        m_topView->deleteLater();
    m_topView = view;
    if (!view)
        return;
    // The top view lines up with the input group.
    view->setContentsMargins(dpBottomPx(m_sidePadding.left()), 0, dpBottomPx(m_sidePadding.right()), 0);
    // Index 0 keeps the view above the group, which the constructor has already added.
    m_column->insertWidget(0, view);
}

void DpBottomV2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), myColorTheme().background.toQColor());
}
