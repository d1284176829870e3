/*
 * Converts chat records and workspaces to and from JSON, each through its own codec table. The
 * tables are independent: a record carries a workspace_id, not a nested workspace.
 */
#include "data/models/rag_chat_record_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<RagChatRecordModel>& recordCodec()
{
    using R = RagChatRecordModel;
    // The keys are string literals, so renaming a member leaves the JSON format unchanged, while
    // editing a literal breaks the reading of data written under the old key.
    static const WRecordCodec<R> codec({
        wField("id", &R::id),
        wField("uid", &R::uid),
        wField("stat", &R::stat),
        wField("input", &R::input),
        wField("workspace_id", &R::workspace_id),
        wField("output", &R::output),
        wField("message", &R::message),
        wField("recipe_id", &R::recipe_id),
        wField("created_time", &R::created_time),
        wField("updated_time", &R::updated_time),
        wField("type", &R::type),
    });
    return codec;
}

const WRecordCodec<RagWorkspaceModel>& workspaceCodec()
{
    using W = RagWorkspaceModel;
    static const WRecordCodec<W> codec({
        wField("id", &W::id),
        wField("uid", &W::uid),
        wField("name", &W::name),
        wField("created_time", &W::created_time),
        wField("updated_time", &W::updated_time),
    });
    return codec;
}

} // namespace

// The macros name the accessors above, which must therefore be declared first.
OSTREL_RECORD_JSON(RagChatRecordModel, recordCodec)
OSTREL_RECORD_JSON(RagWorkspaceModel, workspaceCodec)
