#pragma once

#include "kit/async/resume_later.h"

#include <qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A future completed by hand. The first completion (value or error) wins; any number of
// coroutines may co_await `future()`, before or after completion, and each receives a copy of
// the value or the error. Waiters resume on the next turn of the event loop. Copies of a
// Completer share one state.
template <typename T = void> class Completer {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Value> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Holds a raw pointer: the waiting frame keeps the state alive, and GCC 12 may destroy a
    // non-trivial temporary inside a co_await expression twice.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept { }
    };

public:
    Completer()
        : m_state(std::make_shared<State>())
    { }

    template <typename U = T>
    requires(!std::is_void_v<U>) bool complete(U value)
    {
        if (m_state->done)
            return false;
        m_state->value.emplace(std::move(value));
        finish();
        return true;
    }

    template <typename U = T>
    requires std::is_void_v<U>
    bool complete()
    {
        if (m_state->done)
            return false;
        m_state->value.emplace();
        finish();
        return true;
    }

    bool completeError(std::exception_ptr error)
    {
        if (m_state->done)
            return false;
        m_state->error = error ? error : std::make_exception_ptr(std::runtime_error("null error"));
        finish();
        return true;
    }

    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) bool completeError(E&& error)
    {
        return completeError(std::make_exception_ptr(std::forward<E>(error)));
    }

    bool isCompleted() const { return m_state->done; }

    // A new task per call; it does not keep the Completer object alive, only its state.
    QCoro::Task<T> future() const { return waitOn(m_state); }

private:
    static QCoro::Task<T> waitOn(std::shared_ptr<State> state)
    {
        Awaiter awaiter { state.get() };
        co_await awaiter;
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy for each waiter: QCoro's co_return moves from an lvalue it is given.
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

    void finish()
    {
        m_state->done = true;
        asyncdetail::resumeLater(std::exchange(m_state->waiters, {}));
    }

    std::shared_ptr<State> m_state;
};
