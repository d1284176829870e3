/*
 * Binds the two phone call records to their JSON keys, one table for each record. The macros at
 * the end connect each table to that record's fromJson and toJson, so reading and writing share
 * the same keys.
 */
#include "data/models/call_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<CallModel>& callCodec()
{
    using C = CallModel;
    // The call keys double as column names, so a changed string here must match the table's
    // columns.
    static const WRecordCodec<C> codec({
        wField("id", &C::id),
        wField("uid", &C::uid),
        wField("v_num", &C::v_num),
        wField("remote_id", &C::remote_id),
        wField("status", &C::status),
        wField("duration", &C::duration),
        wField("created_time", &C::created_time),
        wField("updated_time", &C::updated_time),
    });
    return codec;
}

const WRecordCodec<PhoneCallModel>& phoneCodec()
{
    using P = PhoneCallModel;
    // Built on the first call and reused afterwards; a new member needs an entry here to take part
    // in the conversion.
    static const WRecordCodec<P> codec({
        wField("id", &P::id),
        wField("uid", &P::uid),
        wField("phone", &P::phone),
        wField("flag", &P::flag),
        wField("created_time", &P::created_time),
        wField("updated_time", &P::updated_time),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(CallModel, callCodec)
OSTREL_RECORD_JSON(PhoneCallModel, phoneCodec)
