#pragma once

#include "kit/async/spawn.h"
#include "kit/async/w_stream.h"
#include "kit/w_timer.h"

#include <QIODevice>
#include <QPointer>

#include <qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A stream that hands on the items of a source one at a time, pausing after each. It starts
// reading the source when it is first listened to, and stops when its test fails, the source
// ends or fails, or that first listener cancels; the source subscription ends with it.
template <typename T> class WPacedStream {
public:
    using Test = std::function<bool(const T&)>;
    using DelayOf = std::function<std::chrono::milliseconds(const T&)>;
    using Subscription = typename WStream<T>::Subscription;

    WPacedStream(WStream<T> source, Test test, DelayOf delayOf)
        : m_state(
            std::make_shared<State>(State { std::move(source), std::move(test), std::move(delayOf), {}, {}, false }))
    { }

    Subscription listen(std::function<void(const T&)> onData, std::function<void(std::exception_ptr)> onError = {},
        std::function<void()> onDone = {})
    {
        Subscription subscription = m_state->output.listen(std::move(onData), std::move(onError), std::move(onDone));
        if (!m_state->started) {
            m_state->started = true;
            m_state->listener = subscription;
            run(m_state);
        }
        return subscription;
    }

private:
    struct State {
        WStream<T> source;
        Test test;
        DelayOf delayOf;
        WStream<T> output;
        Subscription listener;
        bool started;
    };

    // Ends the output with an error (when one is given); the source reader goes with the frame.
    static void fail(State& state, std::exception_ptr error)
    {
        state.output.addError(error);
        state.output.close();
    }

    static QCoro::Task<void> run(std::shared_ptr<State> state)
    {
        // The reader queues what the source sends and hands it over only when asked.
        auto reader = state->source.reader();
        while (true) {
            std::optional<T> item;
            std::exception_ptr error;
            try {
                item = co_await reader.next();
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                fail(*state, error);
                break;
            }
            if (!item) {
                state->output.close();
                break;
            }
            bool passes = false;
            std::chrono::milliseconds pause { 0 };
            try {
                passes = state->test ? state->test(*item) : true;
                if (passes)
                    pause = state->delayOf(*item);
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                fail(*state, error);
                break;
            }
            if (!passes) {
                state->output.close();
                break;
            }
            state->output.add(*item);
            if (!state->listener.isActive())
                break;
            co_await WTimer::delay(pause);
            if (!state->listener.isActive())
                break;
        }
    }

    std::shared_ptr<State> m_state;
};

class WStreamUtils {
public:
    static WStreamUtils& instance();

    // Every item of the source, each followed by a pause.
    template <typename T>
    WPacedStream<T> slow(WStream<T> source, std::chrono::milliseconds pause = std::chrono::milliseconds(50)) const
    {
        return WPacedStream<T>(std::move(source), {}, [pause](const T&) { return pause; });
    }

    // The leading items for which `test` holds, each followed by the pause `delayOf` gives.
    template <typename T>
    WPacedStream<T> slowBy(
        WStream<T> source, typename WPacedStream<T>::Test test, typename WPacedStream<T>::DelayOf delayOf) const
    {
        return WPacedStream<T>(std::move(source), std::move(test), std::move(delayOf));
    }

private:
    WStreamUtils() = default;
};

// Closing and cancelling that never fail, whatever state the stream is in.
struct WStreamSubscriptionExtension {
    template <typename S> static QCoro::Task<void> safeCancel(S& subscription)
    {
        try {
            subscription.cancel();
        } catch (...) { }
        co_return;
    }
};

struct WStreamControllerExtension {
    template <typename T> static QCoro::Task<void> safeClose(WStream<T>& stream)
    {
        try {
            stream.close();
        } catch (...) { }
        co_return;
    }
};

struct WStreamSinkExtension {
    // The outgoing side of a socket or a file.
    static QCoro::Task<void> safeClose(QIODevice* sink);
};
