#pragma once

#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace testsupport {

// A click at the centre of `view`, delivered to the innermost child there, as a window does; then
// the events it started run.
inline void tapCentre(QWidget* view)
{
    const QPoint centre = view->rect().center();
    QWidget* target = view->childAt(centre);
    if (!target)
        target = view;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view, centre));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Whether the user sees `view` at its centre: the window's topmost widget there is `view` or lies
// inside it, so no other page or frame covers it.
inline bool seenAtCentre(QWidget* view)
{
    QWidget* window = view->window();
    QWidget* at = window->childAt(view->mapTo(window, view->rect().center()));
    return at && (at == view || view->isAncestorOf(at));
}

} // namespace testsupport
