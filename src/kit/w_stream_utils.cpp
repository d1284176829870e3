/*
 * Holds the shared utilities instance and closes open devices, swallowing exceptions and ignoring
 * null.
 */
#include "kit/w_stream_utils.h"

WStreamUtils& WStreamUtils::instance()
{
    static WStreamUtils utils;
    return utils;
}

QCoro::Task<void> WStreamSinkExtension::safeClose(QIODevice* sink)
{
    try {
        if (sink && sink->isOpen())
            sink->close();
    } catch (...) { }
    co_return;
}
