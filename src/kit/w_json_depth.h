#pragma once

#include <nlohmann/json_fwd.hpp>

// How deep JSON may nest. Copying, printing or comparing a value walks it level by level, so
// text from outside that nests deeper than kMaxDepth is refused where it is parsed (WJson::parse
// and tryParse give the decoding error), and values kept in records are checked on the way in.
namespace WJson {

inline constexpr int kMaxDepth = 512;

// Whether lists and maps nest deeper than `limit` (an iterative walk: any depth is safe).
bool nestsDeeperThan(const nlohmann::ordered_json& value, int limit = kMaxDepth);

} // namespace WJson
