#pragma once

#include "kit/async/completer.h"
#include "kit/w_exception.h"
#include "kit/w_timer.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>

namespace futuredetail {
template <typename T> struct ResolveFn {
    using type = std::function<void(T)>;
};
template <> struct ResolveFn<void> {
    using type = std::function<void()>;
};
} // namespace futuredetail

// Futures from callbacks, and one shared run per key.
class WFutureUtils {
public:
    static WFutureUtils& instance();

    template <typename T> using Resolve = typename futuredetail::ResolveFn<T>::type;
    using Reject = std::function<void(std::exception_ptr)>;

    // A future completed by the executor's first call of resolve or reject. The executor runs as
    // a new event of the loop, after the caller has returned; a throw before completion fails it.
    template <typename T> static QCoro::Task<T> createFuture(std::function<void(Resolve<T>, Reject)> executor)
    {
        Completer<T> result;
        auto run = [result, executor = std::move(executor)]() mutable {
            Resolve<T> resolve;
            if constexpr (std::is_void_v<T>)
                resolve = [result]() mutable { result.complete(); };
            else
                resolve = [result](T value) mutable { result.complete(std::move(value)); };
            Reject reject = [result](std::exception_ptr error) mutable { result.completeError(error); };
            try {
                executor(resolve, reject);
            } catch (...) {
                result.completeError(std::current_exception());
            }
        };
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
        else
            run();
        return result.future();
    }

    // A function from key to future: callers with the same key share the run in progress; a call
    // after it ended starts a new run. All such functions share one table of running work.
    // `fn` takes the key by value: a coroutine must not hold a reference to its caller's text.
    template <typename T>
    std::function<QCoro::Task<T>(const QString&)> createCachedFuture(std::function<QCoro::Task<T>(QString)> fn)
    {
        return [fn = std::move(fn)](const QString& key) { return instance().shared<T>(key, fn); };
    }

    bool isRunning(const QString& key) const { return m_running.contains(key); }

private:
    WFutureUtils() = default;

    struct Entry {
        std::type_index type = typeid(void);
        std::shared_ptr<void> completer;
        quint64 id = 0;
    };

    template <typename T> QCoro::Task<T> shared(const QString& key, const std::function<QCoro::Task<T>(QString)>& fn)
    {
        const auto found = m_running.constFind(key);
        if (found != m_running.constEnd() && found->type == std::type_index(typeid(T)))
            return std::static_pointer_cast<Completer<T>>(found->completer)->future();
        auto completer = std::make_shared<Completer<T>>();
        const quint64 id = ++m_nextId;
        m_running.insert(key, Entry { std::type_index(typeid(T)), completer, id });
        try {
            runShared<T>(fn(key), *completer, key, id);
        } catch (...) {
            finish(key, id);
            completer->completeError(std::current_exception());
        }
        return completer->future();
    }

    // Runs detached: the frame ends with the run and never lets an exception out.
    template <typename T>
    static QCoro::Task<void> runShared(QCoro::Task<T> task, Completer<T> completer, QString key, quint64 id)
    {
        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
            instance().finish(key, id);
            if (error)
                completer.completeError(error);
            else
                completer.complete();
        } else {
            std::optional<T> value;
            try {
                value.emplace(co_await task);
            } catch (...) {
                error = std::current_exception();
            }
            instance().finish(key, id);
            if (error)
                completer.completeError(error);
            else
                completer.complete(std::move(*value));
        }
    }

    // Removes the key only while it still names this run.
    void finish(const QString& key, quint64 id)
    {
        const auto found = m_running.constFind(key);
        if (found != m_running.constEnd() && found->id == id)
            m_running.remove(key);
    }

    QHash<QString, Entry> m_running;
    quint64 m_nextId = 0;
};

// Run-once per key, and retries.
class WFnUtils {
public:
    static WFnUtils& instance();

    // A function that runs `fn` the first time any function made for `key` is called, and returns
    // nothing afterwards (until removeOnce). The key is marked before fn runs.
    template <typename F> static auto once(const QString& key, F fn)
    {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            return std::function<void()>([key, fn]() mutable {
                if (instance().markDone(key))
                    fn();
            });
        } else {
            return std::function<std::optional<R>()>([key, fn]() mutable -> std::optional<R> {
                if (!instance().markDone(key))
                    return std::nullopt;
                return fn();
            });
        }
    }
    static void removeOnce(const QString& key) { instance().m_done.remove(key); }

    static constexpr int kRetryAttempts = 6;
    static constexpr std::chrono::milliseconds kRetryDelay { 1000 };

    // A function that runs fn up to 6 times, `delay` apart, until it succeeds. A sixth failure
    // ends with that failure, or, when it was a cancellation, with the "maxRetry" error one delay later.
    template <typename T>
    static std::function<QCoro::Task<T>()> retry(
        std::function<QCoro::Task<T>()> fn, std::chrono::milliseconds delay = kRetryDelay)
    {
        return [fn = std::move(fn), delay]() { return runRetry<T>(fn, delay); };
    }

private:
    WFnUtils() = default;

    // True when the key was not done yet (and is now).
    bool markDone(const QString& key)
    {
        if (m_done.contains(key))
            return false;
        m_done.insert(key);
        return true;
    }

    template <typename T>
    static QCoro::Task<T> runRetry(std::function<QCoro::Task<T>()> fn, std::chrono::milliseconds delay)
    {
        for (int attempt = 0; attempt < kRetryAttempts;) {
            std::exception_ptr error;
            if constexpr (std::is_void_v<T>) {
                try {
                    co_await fn();
                } catch (...) {
                    error = std::current_exception();
                }
                if (!error)
                    co_return;
            } else {
                std::optional<T> value;
                try {
                    value.emplace(co_await fn());
                } catch (...) {
                    error = std::current_exception();
                }
                if (value)
                    co_return std::move(*value);
            }
            const bool retryable = !WException::from(error).isCancelledError();
            ++attempt;
            if (attempt >= kRetryAttempts && retryable)
                std::rethrow_exception(error);
            co_await WTimer::delay(delay);
        }
        throw WException::createMaxRetryException();
    }

    QSet<QString> m_done;
};
