/*
 * Works out fade states, fade stops, refused scroll movement, dot centring and masonry positions
 * from plain numbers, without keeping any state. The state from wFadeScrollStateOf() is the input
 * of wFadeStopsFor(); the other functions stand alone.
 */
#include "ui_kit/scroll/scroll_rules.h"

#include <algorithm>

WFadeScrollState wFadeScrollStateOf(double pixels, double minExtent, double maxExtent)
{
    // Both hold when the extents are equal, which means there is nothing to scroll.
    const bool atStart = pixels <= minExtent;
    const bool atEnd = pixels >= maxExtent;
    if (atStart && atEnd)
        return WFadeScrollState::notScrollable;
    if (atStart)
        return WFadeScrollState::scrollableAtStart;
    if (atEnd)
        return WFadeScrollState::scrollableAtEnd;
    return WFadeScrollState::scrollableInTheMiddle;
}

WFadeStops wFadeStopsFor(double gradientFractionOnEnd, WFadeScrollState state)
{
    const bool more = state == WFadeScrollState::scrollableAtStart || state == WFadeScrollState::scrollableInTheMiddle;
    if (gradientFractionOnEnd <= 0 || !more)
        return {};
    // A fraction of 0.3 gives 1 - 0.15 = 0.85.
    return { true, 1 - 0.5 * gradientFractionOnEnd };
}

double WCustomBouncingScrollPhysics::applyBoundaryConditions(
    double current, double proposed, double minExtent, double maxExtent)
{
    if (proposed < current && current <= minExtent)
        return proposed - current;
    if (proposed > current && current >= maxExtent)
        return 0;
    if (proposed < minExtent && minExtent < current)
        return proposed - minExtent;
    // The move that crosses the end stops there: from 90 to 110 with an end at 100, 10 is refused.
    // A further move from 100 is let through by the check above.
    if (current < maxExtent && maxExtent < proposed)
        return proposed - maxExtent;
    return 0;
}

double wPaginationTarget(
    double leftPadding, int currentIndex, double spacing, double size, double viewportWidth, double maxExtent)
{
    const double target = leftPadding + currentIndex * (spacing + size) + size / 2 - viewportWidth / 2;
    // std::clamp needs its upper bound not to be below the lower one, hence the inner max.
    return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

QList<WMasonrySlot> wMasonryPlace(const QList<double>& heights, int columns, double mainSpacing)
{
    QList<WMasonrySlot> placed;
    if (columns < 1)
        return placed;
    QList<double> bottoms(columns, 0);
    QList<bool> used(columns, false);
    placed.reserve(heights.size());
    for (double height : heights) {
        const int column = int(std::min_element(bottoms.begin(), bottoms.end()) - bottoms.begin());
        // Heights 100, 50, 30 in two columns with spacing 10 give tops 0, 0 and 60. `used` lets an
        // item of height 0 still count as one above.
        const double top = used[column] ? bottoms[column] + mainSpacing : 0;
        placed.append({ column, top });
        bottoms[column] = top + height;
        used[column] = true;
    }
    return placed;
}
