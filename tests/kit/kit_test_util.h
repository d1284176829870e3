/*
 * Gives the tests small helpers that turn an exception into text, run the event loop and collect
 * errors nobody caught.
 */
#pragma once

#include "kit/async/spawn.h"
#include "support/uncaught_errors.h"
#include "kit/w_exception.h"

#include "support/wait.h"

#include <QCoreApplication>
#include <QString>

#include <qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

namespace kittest {

using testsupport::awaitFailure;

inline QString messageOf(std::exception_ptr error)
{
    return error ? describeError(error) : QString();
}

// Lets every event already posted run once.
inline void drainEvents()
{
    // Handling an event can post another, so one round would not be enough.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Records what reaches the uncaught-error handler while alive.
class UncaughtRecorder {
public:
    UncaughtRecorder()
    {
        // The handler keeps a pointer to this object, so the destructor has to clear it.
        testsupport::onUncaughtErrors([this](std::exception_ptr error, const QString& tag) {
            tags.push_back(tag);
            messages.push_back(describeError(error));
        });
    }
    ~UncaughtRecorder() { testsupport::onUncaughtErrors({}); }

    std::vector<QString> tags;
    std::vector<QString> messages;
};

} // namespace kittest
