#pragma once

#include "kit/async/spawn.h"
#include "kit/w_exception.h"

#include <qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace testsupport {

// What a task started in the background ended with, read by a test after it moved the clock on
// or let the server answer.
template <typename T> struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr failure;
    // The failure, when it was one of the kit's errors.
    std::optional<WException> error;
};

// Starts `task` without waiting for it.
template <typename T> std::shared_ptr<TaskOutcome<T>> watch(QCoro::Task<T>&& task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    spawn(
        [outcome, task = std::move(task)]() mutable -> QCoro::Task<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await task;
                    outcome->value.emplace();
                } else {
                    outcome->value = co_await task;
                }
            } catch (const WException& error) {
                outcome->failure = std::current_exception();
                outcome->error = error;
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            outcome->done = true;
        },
        "test");
    return outcome;
}

} // namespace testsupport
