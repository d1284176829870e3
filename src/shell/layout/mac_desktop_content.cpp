/*
 * Keeps the content clear of the window's edges and answers how it should adapt to a narrow
 * window. The instance part sets layout margins from scaled lengths and sets them again when the
 * screen metrics change. The static part needs no instance: the functions that take a widget look
 * up its width and pass it to the plain-number versions, so the 1280 limit is tested in one place.
 */
#include "shell/layout/mac_desktop_content.h"

#include "kit/theme/w_screen_util.h"
#include "ui_kit/w_style_utils.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

MacDesktopContent::MacDesktopContent(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    applyInsets();
    connect(&WScreenUtil::instance(), &WScreenUtil::metricsChanged, this, &MacDesktopContent::applyInsets);
}

void MacDesktopContent::applyInsets()
{
    const int side = int(std::lround(horizontalInset()));
    layout()->setContentsMargins(side, int(std::lround(topInset())), side, 0);
}

double MacDesktopContent::horizontalInset()
{
    return WScreenUtil::instance().w(48);
}

double MacDesktopContent::topInset()
{
    return WScreenUtil::instance().h(20);
}

double MacDesktopContent::navHeight()
{
    return WScreenUtil::instance().h(48);
}

bool MacDesktopContent::isNarrowWidth(const QWidget* context)
{
    return isNarrowWindowWidth(WStyleUtils::getCurrentWidth(context));
}

bool MacDesktopContent::isNarrowWindowWidth(double windowWidth)
{
    return windowWidth < kNarrowBelow; // false for NaN
}

double MacDesktopContent::narrowContentExtraHorizontalInsetFor(const QWidget* context)
{
    return narrowExtraInsetForWindowWidth(WStyleUtils::getCurrentWidth(context));
}

double MacDesktopContent::narrowExtraInsetForWindowWidth(double windowWidth)
{
    // The inset does not fade out at the limit: it nears 64 w just below 1280 points and is 0 from
    // there on. A NaN width leaves here too, before the clamp.
    if (!isNarrowWindowWidth(windowWidth))
        return 0;
    const WScreenUtil& screen = WScreenUtil::instance();
    // At 1120 points t is 0.5, halfway from 40 w to 64 w, or 52 w; at 960 and below it stays at 40
    // w.
    const double t = std::clamp((windowWidth - 960) / 320, 0.0, 1.0);
    return screen.w(40) + (screen.w(64) - screen.w(40)) * t;
}

int MacDesktopContent::notesCrossAxisCount(const QWidget* context)
{
    return isNarrowWidth(context) ? 1 : WStyleUtils::getResponsiveCrossAxisCount(context);
}
