/*
 * Merges two JSON values by laying the newer one's non-blank values over a copy of the older one,
 * descending where both sides hold a map.
 */
#include "kit/models/w_record_merge.h"

#include <QString>

namespace WRecordMerge {

bool isBlank(const Json& value)
{
    if (value.is_null())
        return true;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
    if (value.is_array() || value.is_object())
        return value.empty();
    // Numbers and booleans are never blank, so a newer 0 or false replaces the older value.
    return false;
}

Json merge(const Json& older, const Json& newer)
{
    if (!older.is_object() || !newer.is_object())
        return isBlank(newer) ? older : newer;
    Json merged = older;
    // Older {"a": 1, "b": "x"} with newer {"a": 2, "b": " ", "c": null} gives {"a": 2, "b": "x",
    // "c": null}: a key new to the result is added even when blank. Lists are replaced whole.
    for (const auto& [key, value] : newer.items()) {
        const auto kept = merged.find(key);
        if (kept == merged.end())
            merged[key] = value;
        else if (kept->is_object() && value.is_object())
            *kept = merge(*kept, value);
        else if (!isBlank(value))
            *kept = value;
    }
    return merged;
}

std::optional<WDateTime> later(const std::optional<WDateTime>& a, const std::optional<WDateTime>& b)
{
    if (!a || !b)
        return a ? a : b;
    // Equal times give `a`.
    return b->millisecondsSinceEpoch() > a->millisecondsSinceEpoch() ? b : a;
}

} // namespace WRecordMerge
