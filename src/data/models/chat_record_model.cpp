/*
 * Binds chat records and chat preferences to JSON through one shared field table each. Both
 * directions use the same table, so a key added or renamed here changes reading and writing
 * together.
 */
#include "data/models/chat_record_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<ChatRecordModel>& chatCodec()
{
    using C = ChatRecordModel;
    // The streamed and final outputs have separate keys, so neither overwrites the other.
    static const WRecordCodec<C> codec({
        wField("key", &C::key),
        wField("ws_status", &C::ws_status),
        wField("ws", &C::ws),
        wField("id", &C::id),
        wField("uid", &C::uid),
        wField("nid", &C::nid),
        wField("input", &C::input),
        wField("error_message", &C::error_message),
        wField("ws_output", &C::ws_output),
        wField("output", &C::output),
        wField("created_time", &C::created_time),
        wField("updated_time", &C::updated_time),
    });
    return codec;
}

const WRecordCodec<PreferenceModel>& preferenceCodec()
{
    using P = PreferenceModel;
    // Each entry pairs a key with a member pointer, so a wrong member name fails to compile while
    // a misspelt key does not.
    static const WRecordCodec<P> codec({
        wField("nid", &P::nid),
        wField("language", &P::language),
        wField("length", &P::length),
        wField("instruction", &P::instruction),
        wField("citation", &P::citation),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(ChatRecordModel, chatCodec)
OSTREL_RECORD_JSON(PreferenceModel, preferenceCodec)
