#pragma once

#include "kit/async/completer.h"
#include "kit/async/spawn.h"

#include <QtGlobal>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A stream of values for progress records and frames. The producer calls `add`, `addError` and
// `close`; consumers either `listen` (callbacks run synchronously inside `add`, in the order
// they subscribed) or read with `reader()` and co_await `next()`. Events sent before anyone
// subscribed are kept for the first subscriber. A listener that throws, or an error nobody
// handles, goes to the uncaught-error handler; the stream carries on. Copies share one stream.
template <typename T> class WStream {
    using DataFn = std::function<void(const T&)>;
    using ErrorFn = std::function<void(std::exception_ptr)>;
    using DoneFn = std::function<void()>;

    struct Event {
        std::optional<T> value;
        std::exception_ptr error;
    };

    struct Listener {
        quint64 id = 0;
        DataFn onData;
        ErrorFn onError;
        DoneFn onDone;
    };

    struct State {
        std::vector<Listener> listeners;
        std::vector<Event> pending;
        bool subscribed = false;
        bool closed = false;
        quint64 nextId = 1;

        const Listener* find(quint64 id) const
        {
            for (const Listener& listener : listeners) {
                if (listener.id == id)
                    return &listener;
            }
            return nullptr;
        }
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, quint64 id)
            : m_state(std::move(state))
            , m_id(id)
        { }
        Subscription(Subscription&& other) noexcept
            : m_state(std::move(other.m_state))
            , m_id(std::exchange(other.m_id, 0))
        { }
        Subscription& operator=(Subscription&& other) noexcept
        {
            m_state = std::move(other.m_state);
            m_id = std::exchange(other.m_id, 0);
            return *this;
        }
        Subscription(const Subscription&) = default;
        Subscription& operator=(const Subscription&) = default;

        // Stops delivery at once, also for the rest of an event being delivered.
        void cancel()
        {
            if (auto state = m_state.lock())
                std::erase_if(state->listeners, [this](const Listener& l) { return l.id == m_id; });
            m_state.reset();
        }
        bool isActive() const
        {
            auto state = m_state.lock();
            return state && state->find(m_id);
        }

    private:
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    // Queues every event of the stream from its creation on; `next()` yields them in order.
    class Reader {
        struct Queue {
            std::deque<Event> items;
            bool done = false;
            std::optional<Completer<void>> wake;

            void notify()
            {
                if (wake) {
                    wake->complete();
                    wake.reset();
                }
            }
        };

    public:
        explicit Reader(WStream stream)
            : m_queue(std::make_shared<Queue>())
        {
            std::weak_ptr<Queue> weak = m_queue;
            auto push = [weak](Event event) {
                if (auto queue = weak.lock()) {
                    queue->items.push_back(std::move(event));
                    queue->notify();
                }
            };
            m_subscription = stream.listen(
                [push](const T& value) {
                    push(Event { value, nullptr });
                },
                [push](std::exception_ptr error) {
                    push(Event { std::nullopt, error });
                },
                [weak]() {
                    if (auto queue = weak.lock()) {
                        queue->done = true;
                        queue->notify();
                    }
                });
        }
        Reader(Reader&&) noexcept = default;
        Reader& operator=(Reader&& other) noexcept
        {
            if (this != &other) {
                m_subscription.cancel();
                m_queue = std::move(other.m_queue);
                m_subscription = std::move(other.m_subscription);
            }
            return *this;
        }
        ~Reader() { m_subscription.cancel(); }

        // The next value; nothing once the stream is closed. An error sent into the stream is
        // thrown here, in its place among the values.
        QCoro::Task<std::optional<T>> next() { return nextOf(m_queue); }

    private:
        static QCoro::Task<std::optional<T>> nextOf(std::shared_ptr<Queue> queue)
        {
            while (queue->items.empty() && !queue->done) {
                if (!queue->wake)
                    queue->wake.emplace();
                co_await queue->wake->future();
            }
            if (queue->items.empty())
                co_return std::nullopt;
            Event event = std::move(queue->items.front());
            queue->items.pop_front();
            if (event.error)
                std::rethrow_exception(event.error);
            co_return std::move(event.value);
        }

        std::shared_ptr<Queue> m_queue;
        Subscription m_subscription;
    };

    WStream()
        : m_state(std::make_shared<State>())
    { }

    void add(const T& value) { dispatch(Event { value, nullptr }); }

    void addError(std::exception_ptr error) { dispatch(Event { std::nullopt, error }); }

    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) void addError(E&& error)
    {
        addError(std::make_exception_ptr(std::forward<E>(error)));
    }

    // Ends the stream: listeners get onDone once and are dropped. Later adds are ignored.
    void close()
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        if (!m_state->subscribed)
            return;
        std::vector<Listener> listeners = std::exchange(m_state->listeners, {});
        for (const Listener& listener : listeners)
            guarded([&] {
                if (listener.onDone)
                    listener.onDone();
            });
    }

    bool isClosed() const { return m_state->closed; }

    Subscription listen(DataFn onData, ErrorFn onError = {}, DoneFn onDone = {})
    {
        const quint64 id = m_state->nextId++;
        Subscription subscription(m_state, id);
        Listener listener { id, std::move(onData), std::move(onError), std::move(onDone) };
        const bool first = !m_state->subscribed;
        m_state->subscribed = true;
        if (first) {
            std::vector<Event> pending = std::exchange(m_state->pending, {});
            for (Event& event : pending)
                deliver(listener, event);
        }
        if (m_state->closed) {
            guarded([&] {
                if (listener.onDone)
                    listener.onDone();
            });
            return subscription;
        }
        m_state->listeners.push_back(std::move(listener));
        return subscription;
    }

    Reader reader() const { return Reader(*this); }

private:
    void dispatch(Event event)
    {
        if (m_state->closed)
            return;
        if (!m_state->subscribed) {
            m_state->pending.push_back(std::move(event));
            return;
        }
        // Listeners may subscribe or cancel while one runs: walk the ones present now and skip
        // any cancelled meanwhile.
        const std::shared_ptr<State> state = m_state;
        std::vector<quint64> ids;
        for (const Listener& listener : state->listeners)
            ids.push_back(listener.id);
        for (quint64 id : ids) {
            const Listener* found = state->find(id);
            if (!found)
                continue;
            // A copy: the listener may cancel itself, which destroys the stored callbacks.
            const Listener listener = *found;
            deliver(listener, event);
        }
    }

    static void deliver(const Listener& listener, const Event& event)
    {
        if (event.error) {
            if (listener.onError)
                guarded([&] { listener.onError(event.error); });
            else
                reportUncaughtError(event.error, QStringLiteral("WStream"));
            return;
        }
        if (listener.onData)
            guarded([&] { listener.onData(*event.value); });
    }

    template <typename Fn> static void guarded(Fn&& fn)
    {
        try {
            fn();
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("WStream listener"));
        }
    }

    std::shared_ptr<State> m_state;
};
