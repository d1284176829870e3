#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace testserver {

// The share ids of the app's public links: each id's hexadecimal digits (eight, more for large
// ids) mixed with as many digits of a generator seeded by the id. Two ids give "8-4-4-4-12": the
// first's random and id halves, the second's, then the first's id and random tails, the second's.
// One id gives "8-8": its random and id halves, then its id and random tails.
QString standInShareId(qint64 first, qint64 second);
QString standInShareId2(qint64 id);
// The ids a share id names, only when it is exactly the share id they make: a link whose random
// digits were changed names nothing.
std::optional<std::pair<qint64, qint64>> standInShareIds(const QString& shareId);
std::optional<qint64> standInShareId2Of(const QString& shareId);

} // namespace testserver
