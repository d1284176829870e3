/*
 * Wraps one child in a layout whose margins are the larger of the system insets and a fixed
 * minimum.
 */
#include "ui_kit/widgets/w_safe_area.h"

#include "kit/theme/w_screen_util.h"

#include <QBoxLayout>

#include <algorithm>
#include <cmath>

QMarginsF WSafeArea::minimumInsets()
{
    return QMarginsF(0, 0, 0, 16_h);
}

QMarginsF WSafeArea::resolvePadding(bool top, bool bottom, const QMarginsF& insets)
{
    const QMarginsF minimum = minimumInsets();
    // If 16_h is 16, a bottom inset of 34 gives 34 with the flag set and 16 without it.
    return QMarginsF(std::max(insets.left(), minimum.left()), std::max(top ? insets.top() : 0.0, minimum.top()),
        std::max(insets.right(), minimum.right()), std::max(bottom ? insets.bottom() : 0.0, minimum.bottom()));
}

WSafeArea* WSafeArea::minimum(QWidget* child, const WSafeAreaOptions& options)
{
    // A desktop window has no system intrusions (no notch, no home
    // indicator, no on-screen keyboard): only the minimum remains.
    auto* area = new WSafeArea(child, resolvePadding(options.top, options.bottom));
    if (!options.key.isEmpty())
        area->setObjectName(options.key);
    return area;
}

WSafeArea::WSafeArea(QWidget* child, const QMarginsF& padding)
    : m_child(child)
    , m_padding(padding)
{
    auto* layout = new QVBoxLayout(this);
    // Margins are whole pixels, while padding() keeps the unrounded values.
    layout->setContentsMargins(int(std::lround(padding.left())), int(std::lround(padding.top())),
        int(std::lround(padding.right())), int(std::lround(padding.bottom())));
    layout->setSpacing(0);
    // A null child is allowed and leaves just the padding.
    if (child)
        layout->addWidget(child);
}
