#include "kit/async/spawn.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"

namespace {

UncaughtErrorHandler& handlerSlot()
{
    static UncaughtErrorHandler handler;
    return handler;
}

} // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    handlerSlot() = std::move(handler);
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
    // Copied so a handler that replaces itself does not destroy the function it runs in.
    const UncaughtErrorHandler handler = handlerSlot();
    if (!handler)
        return;
    try {
        handler(error, tag);
    } catch (...) {
        logger.error(QStringLiteral("uncaught-error handler failed: ") + describeError(std::current_exception()));
    }
}
