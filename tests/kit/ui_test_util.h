#pragma once

#include "kit/async/spawn.h"

#include <qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace uitest {

// Where a task running in the background ends up, so a test can look while a view is open.
template <typename T> struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;
};

template <typename T> std::shared_ptr<Outcome<T>> watch(QCoro::Task<T>&& task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    spawn(
        [outcome, task = std::move(task)]() mutable -> QCoro::Task<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await task;
                    outcome->value.emplace();
                } else {
                    outcome->value = co_await task;
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            outcome->done = true;
        },
        "test");
    return outcome;
}

} // namespace uitest
