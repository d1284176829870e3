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

} // namespace testsupport
