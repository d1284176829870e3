#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Sync state of a locally stored row, stored as the integer column "ack".
enum class WAck { synced, pending };

namespace WAckUtils {

// 1 is pending; any other value, none included, is synced.
inline WAck fromAck(std::optional<std::int64_t> ack)
{
    return ack == 1 ? WAck::pending : WAck::synced;
}

inline std::int64_t toAck(WAck ack)
{
    return ack == WAck::pending ? 1 : 0;
}

inline QString toString(WAck ack)
{
    return ack == WAck::pending ? QStringLiteral("pending") : QStringLiteral("synced");
}

} // namespace WAckUtils
