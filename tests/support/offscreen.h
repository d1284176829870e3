#pragma once

#include <QApplication>
#include <QWidget>

namespace testsupport {

// Shows a widget at `size` without putting it on a screen, and lets its layout settle.
inline void showOffscreen(QWidget* view, QSize size)
{
    view->resize(size);
    view->setAttribute(Qt::WA_DontShowOnScreen, true);
    view->show();
    QApplication::processEvents();
}

} // namespace testsupport
