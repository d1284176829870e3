#pragma once

#include <QCoreApplication>

#include <coroutine>
#include <vector>

namespace asyncdetail {

// Resumes suspended coroutines on the next turn of the event loop, so completing a
// future never runs its waiters inside the code that completed it.
inline void resumeLater(std::vector<std::coroutine_handle<>> handles)
{
    if (handles.empty())
        return;
    auto run = [handles = std::move(handles)]() {
        for (auto handle : handles)
            handle.resume();
    };
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
    else
        run();
}

} // namespace asyncdetail
