#pragma once

#include <QString>

#include <qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>

// Logs a failure of detached work and announces it on WUncaughtErrors. Never throws.
void reportUncaughtError(std::exception_ptr error, const QString& tag);

// The text form of a failure: a WException's message, a std::exception's what().
QString describeError(std::exception_ptr error);

namespace asyncdetail {

template <typename T> QCoro::Task<void> runDetached(QCoro::Task<T> task, QString tag)
{
    try {
        co_await task;
    } catch (...) {
        reportUncaughtError(std::current_exception(), tag);
    }
}

// Keeps the callable (and so a lambda's captures) alive in this frame until its task ends.
template <typename F> QCoro::Task<void> runDetachedCall(F fn, QString tag)
{
    try {
        co_await fn();
    } catch (...) {
        reportUncaughtError(std::current_exception(), tag);
    }
}

template <typename> inline constexpr bool isTask = false;
template <typename T> inline constexpr bool isTask<QCoro::Task<T>> = true;

} // namespace asyncdetail

// Starts work without waiting for it. No exception leaves it: a failure is logged under the
// tag and announced on WUncaughtErrors.
template <typename T> void spawn(QCoro::Task<T>&& task, const QString& tag)
{
    asyncdetail::runDetached(std::move(task), tag);
}

// Same for a callable that returns a task. Prefer this for coroutine lambdas with captures:
// the callable lives until the task ends, so the captures never dangle.
template <typename F>
requires std::invocable<F&> && asyncdetail::isTask<std::invoke_result_t<F&>>
void spawn(F&& fn, const QString& tag)
{
    asyncdetail::runDetachedCall(std::decay_t<F>(std::forward<F>(fn)), tag);
}
