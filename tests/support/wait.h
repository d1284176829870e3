#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace testsupport {

// Runs the event loop until `done` holds; returns whether it held. The limit only guards against a
// hang: it is generous enough for a sanitizer build on a saturated machine, so no result depends on it.
inline bool waitUntil(const std::function<bool()>& done, int ms = 120000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

namespace detail {

// QCoro's waitFor loses a task's exception and never returns, so the failure is caught inside.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* failure)
{
    try {
        value->emplace(co_await task);
    } catch (...) {
        *failure = std::current_exception();
    }
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr* failure)
{
    try {
        co_await task;
    } catch (...) {
        *failure = std::current_exception();
    }
}

} // namespace detail

// Runs a task to completion on the test's event loop and returns its value, or rethrows its failure.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureVoid(std::move(task), &failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        QCoro::waitFor(detail::capture(std::move(task), &value, &failure));
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
}

// Runs a task that should fail and returns its failure (null when it succeeded).
template <typename T>
std::exception_ptr awaitFailure(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace testsupport
