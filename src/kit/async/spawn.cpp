/*
 * Turns a captured failure into text and logs it under its tag, then emits it as a signal to any
 * connected receiver.
 */
#include "kit/async/spawn.h"

#include "kit/async/w_uncaught_errors.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"

WUncaughtErrors& WUncaughtErrors::instance()
{
    static WUncaughtErrors errors;
    return errors;
}

QString describeError(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const WException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void reportUncaughtError(std::exception_ptr error, const QString& tag)
{
    static const WLogger logger(QStringLiteral("spawn"));
    logger.error(tag + QStringLiteral(": ") + describeError(error));
    // A direct receiver's exception comes back out of emit; catching it here keeps it from
    // escaping the catch blocks of the detached coroutines that call this.
    try {
        emit WUncaughtErrors::instance().reported(error, tag);
    } catch (...) {
        logger.error(QStringLiteral("uncaught-error handler failed: ") + describeError(std::current_exception()));
    }
}
