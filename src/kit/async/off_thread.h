#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>

// Runs `step` on the thread pool and awaits its value; a failure comes back as it was raised (a
// worker thread's exception would otherwise arrive wrapped). The step must touch no font, text
// layout or widget: those stay on the GUI thread. Users link Qt6::Concurrent.
template <typename F> auto wOffThread(F step) -> QCoro::Task<std::invoke_result_t<F&>>
{
    using T = std::invoke_result_t<F&>;
    using Outcome = std::pair<T, std::exception_ptr>;
    QFuture<Outcome> work = QtConcurrent::run([step = std::move(step)]() mutable -> Outcome {
        try {
            return { step(), nullptr };
        } catch (...) {
            return { T(), std::current_exception() };
        }
    });
    Outcome outcome = co_await work;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return std::move(outcome.first);
}
