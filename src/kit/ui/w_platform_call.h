#pragma once

#include "kit/w_platform_failure.h"
#include "platform/w_platform_error.h"

#include <qcorotask.h>

#include <type_traits>

// Awaits a platform service's task, turning its errors into the kit's platform failures (which
// WException::from sorts by code).
template <typename T> QCoro::Task<T> wPlatformCall(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            co_return value;
        }
    } catch (const WPlatformError& error) {
        throw WPlatformFailure(error.code, error.message);
    }
}
