#pragma once

#include "kit/models/w_kit_enums.h"

#include <QList>
#include <QPointF>

// The pure rules behind the kit's scrolling views, kept apart so tests check them without pixels.

// Where a faded scroll view stands; the order is part of the contract.
enum class WFadeScrollState { notScrollable, scrollableAtStart, scrollableAtEnd, scrollableInTheMiddle };

// The state of a position at `pixels` between `minExtent` and `maxExtent`.
WFadeScrollState wFadeScrollStateOf(double pixels, double minExtent, double maxExtent);

// The mask of a faded scroll view: opaque, then fading to transparent over the last half of
// `gradientFractionOnEnd` of the extent while more content follows.
struct WFadeStops {
    bool endFade = false;
    // Where the fade starts, 0..1 along the scroll direction.
    double fadeStart = 1;
    bool operator==(const WFadeStops&) const = default;
};
WFadeStops wFadeStopsFor(double gradientFractionOnEnd, WFadeScrollState state);

// The side the bouncing physics lets overscroll (WCustomBouncingScrollPhysicsSide, kit enums):
// only the bottom is in use.

// Scroll physics that bounce at the bottom only and never overscroll the top.
class WCustomBouncingScrollPhysics {
public:
    explicit WCustomBouncingScrollPhysics(WCustomBouncingScrollPhysicsSide side = WCustomBouncingScrollPhysicsSide::bottom)
        : m_side(side)
    { }
    // Over any parent physics it stays the same: bottom side, normal deceleration.
    WCustomBouncingScrollPhysics applyTo() const { return WCustomBouncingScrollPhysics(m_side); }
    WCustomBouncingScrollPhysicsSide side() const { return m_side; }
    // The part of a move from `current` to `proposed` that the position refuses, between the
    // extents `minExtent` and `maxExtent`.
    static double applyBoundaryConditions(double current, double proposed, double minExtent, double maxExtent);

private:
    WCustomBouncingScrollPhysicsSide m_side;
};

// The offset that brings page dot `currentIndex` to the middle of a viewport, clamped to the
// scroll extent.
double wPaginationTarget(double leftPadding, int currentIndex, double spacing, double size, double viewportWidth,
    double maxExtent);

// Masonry placement: each item in turn goes to the shortest column (the leftmost of equals),
// `mainSpacing` below the one above it. Answers (column, top) per item.
struct WMasonrySlot {
    int column = 0;
    double top = 0;
    bool operator==(const WMasonrySlot&) const = default;
};
QList<WMasonrySlot> wMasonryPlace(const QList<double>& heights, int columns, double mainSpacing);
