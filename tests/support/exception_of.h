/*
 * Runs a task to its failure and gives that back as a plain WException value, so a test can
 * inspect it without a try block.
 */
#pragma once

#include "support/wait.h"

#include "kit/w_exception.h"

namespace testsupport {

// The WException a failed task ends with.
template <typename T> WException exceptionOf(QCoro::Task<T>&& task)
{
    const std::exception_ptr error = awaitFailure(std::move(task));
    if (!error)
        return WException(QStringLiteral("none"), QStringLiteral("the task did not fail"));
    try {
        // The stored error shows its type when rethrown; the WException handler stands before the
        // broader one so that it wins.
        std::rethrow_exception(error);
    } catch (const WException& e) {
        return e;
    } catch (const std::exception& e) {
        return WException(QStringLiteral("not a WException"), QString::fromUtf8(e.what()));
    }
}

} // namespace testsupport
