#pragma once

// Every record with fromJson, a full sample map (keys deliberately out of order) and the
// key order its toJson must write. Shared by the key-order, copy and fuzz tests.

#include "record_test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace recordtest {

struct RecordEntry {
    std::string name;
    std::string sample; // every key set
    std::string keys; // the toJson order
    bool keepsNulls; // false: top-level nulls removed
    std::function<Json(const Json&)> cycle; // fromJson then toJson
    std::function<bool(const Json&)> copyEquals; // the encode-decode copy equals the record
    bool encodes = true; // false for decode-only records
};

const std::vector<RecordEntry>& allRecords();

} // namespace recordtest
