/*
 * Waits for a task by wrapping it in a coroutine that catches its failure, so QCoro::waitFor sees
 * a normal end and the stored exception can be rethrown to the caller.
 */
#pragma once

#include <qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace kittest {

// QCoro::waitFor never returns when the task throws; this one rethrows the failure instead.
template <typename T> T awaitOrThrow(QCoro::Task<T>&& task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        // The wrapper may refer to locals here because waitFor returns only after it has finished.
        QCoro::waitFor([](QCoro::Task<T> inner, std::exception_ptr& error) -> QCoro::Task<void> {
            try {
                co_await inner;
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        // Starts empty, so T needs no default constructor.
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> inner, std::optional<T>& out, std::exception_ptr& error) -> QCoro::Task<void> {
            try {
                out.emplace(co_await inner);
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), result, failure));
        if (failure)
            std::rethrow_exception(failure);
        // Without a failure the emplace has run, so the optional holds a value here.
        return std::move(*result);
    }
}

} // namespace kittest
