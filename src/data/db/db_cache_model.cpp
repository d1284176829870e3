/*
 * Maps the cache record to and from JSON through one field list shared by both directions; the
 * code is compiled only when the macro tested below is defined.
 */
#include "data/db/db_cache_model.h"

#ifdef OSTREL_DB_CACHE_MODEL_STAND_IN

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<WCacheModel>& codec()
{
    using C = WCacheModel;
    static const WRecordCodec<C> codec({
        wField("id", &C::id),
        wField("key", &C::key),
        wField("value", &C::value),
        wField("expire_at", &C::expireAt),
    });
    return codec;
}

} // namespace

WCacheModel WCacheModel::fromJson(const nlohmann::ordered_json& json)
{
    return codec().decode(json);
}

nlohmann::ordered_json WCacheModel::toJson() const
{
    return codec().encode(*this);
}

#endif
