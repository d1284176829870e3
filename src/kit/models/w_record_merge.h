#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json.hpp>

#include <optional>

// Two copies of one record (same id) made one, field by field: the newer copy's value wins
// unless it is blank, so a copy that lacks a field (or holds it empty) never wipes out what the
// other copy knows. Maps merge the same way, key by key; keys only one copy holds are kept.
namespace WRecordMerge {

using Json = nlohmann::ordered_json;

// Null, a text of blanks only, an empty list or an empty map.
bool isBlank(const Json& value);
Json merge(const Json& older, const Json& newer);

// The later of two times; a missing one never wins.
std::optional<WDateTime> later(const std::optional<WDateTime>& a, const std::optional<WDateTime>& b);

// This device's copy and the server's copy of one record (a type with `toJson`, `fromJson`,
// `created_time` and `updated_time`): the copy updated later is the newer one (the server's
// when neither is later); the time of the last change is the later of the two, and the creation
// time stays this device's when it has one, so that a record never moves back in time.
template <typename T> T mergeCopies(const T& local, const T& remote)
{
    const auto ms = [](const std::optional<WDateTime>& time) { return time ? time->millisecondsSinceEpoch() : 0; };
    const bool localNewer = ms(local.updated_time) > ms(remote.updated_time);
    T merged = T::fromJson(localNewer ? merge(remote.toJson(), local.toJson()) : merge(local.toJson(), remote.toJson()));
    merged.updated_time = later(local.updated_time, remote.updated_time);
    merged.created_time = local.created_time ? local.created_time : remote.created_time;
    return merged;
}

} // namespace WRecordMerge
