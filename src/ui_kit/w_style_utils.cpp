/*
 * Answers sizing questions from two sources: the live widget tree and the screen-scaling
 * singleton. Window data is captured once into a file-wide cache and returned from there until the
 * reset clears it. The other helpers are computed afresh on each call and do not touch that cache.
 */
#include "ui_kit/w_style_utils.h"

#include "kit/theme/w_screen_util.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
std::optional<WMediaQueryData> s_mediaQueryData;
}

std::optional<WMediaQueryData> WStyleUtils::getMediaQueryData()
{
    if (s_mediaQueryData)
        return s_mediaQueryData;
    // Listing top-level widgets needs a QApplication; a process with only a QCoreApplication, or
    // none yet, gets no data.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QList<const QWidget*> views;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Window)
            views.append(widget);
    }
    // With no window or several, nothing is cached, so a later call tries again.
    if (views.size() != 1)
        return std::nullopt;
    const QWidget* view = views.first();
    WMediaQueryData data;
    data.size = QSizeF(view->size());
    data.devicePixelRatio = view->devicePixelRatioF();
    data.platformBrightness = WSystemAppearance::instance().brightness();
    s_mediaQueryData = data;
    return s_mediaQueryData;
}

void WStyleUtils::resetMediaQueryDataForTest()
{
    s_mediaQueryData.reset();
}

double WStyleUtils::getCurrentWidth(const QWidget* context)
{
    if (context)
        return context->window()->width();
    return WScreenUtil::instance().sw();
}

bool WStyleUtils::isSmallScreen()
{
    return WScreenUtil::instance().sh() <= 768;
}

int WStyleUtils::getResponsiveCrossAxisCount(const QWidget* context, std::optional<double> width)
{
    const double itemWidth = width.value_or(WScreenUtil::instance().w(500));
    // Guards the division below: a zero or negative item width gives one column.
    if (itemWidth <= 0)
        return 1;
    // A width of 1200 with items of 500 gives 2.4, so 2 columns; a width of 300 gives 0, raised to
    // 1.
    return std::max(1, int(std::trunc(getCurrentWidth(context) / itemWidth)));
}

// The narrowest setting wins: all 8, horizontal 16 and left 4 give left 4, right 16, top 8 and
// bottom 8.
QMarginsF WStyleUtils::getEdgeInsert(const EdgeInsets& e)
{
    const double all = e.all.value_or(0);
    const double horizontal = e.horizontal.value_or(all);
    const double vertical = e.vertical.value_or(all);
    return QMarginsF(e.left.value_or(horizontal), e.top.value_or(vertical), e.right.value_or(horizontal),
        e.bottom.value_or(vertical));
}

double WStyleUtils::listTextInset(double fontSize)
{
    return WScreenUtil::instance().w(fontSize * 1.3 + 8);
}
