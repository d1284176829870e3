/*
 * Converts a note to and from JSON, including its decoded bodies, through one codec table. The
 * script cache podcast_list has no entry, so a decoded note starts with an empty one.
 */
#include "data/models/note_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<NoteModel>& noteCodec()
{
    using N = NoteModel;
    // WNulls::Remove drops the note's own null keys but does not reach into nested maps. The
    // podcast, short-video and mind-map types keep nulls in their own toJson, hence the
    // wWithoutNulls wrappers; data needs none because Output removes its nulls itself.
    static const WRecordCodec<N> noteCodec(
        {
            wField("key", &N::key),
            wField("id", &N::id),
            wField("uid", &N::uid),
            wField("nid", &N::nid),
            wField("stat", &N::stat),
            wField("share_stat", &N::share_stat),
            wField("is_local", &N::is_local),
            wField("title", &N::title),
            wField("content", &N::content),
            wField("data", &N::data),
            wFieldOr("quiz_list", &N::quiz_list),
            wFieldOr("flash_list", &N::flash_list),
            wFieldOr("todo_list", &N::todo_list),
            wWithoutNulls(wField("podcast", &N::podcast)),
            wWithoutNulls(wField("brainrot", &N::brainrot)),
            wWithoutNulls(wField("mindmap", &N::mindmap)),
            wField("url", &N::url),
            wField("ws_status", &N::ws_status),
            wField("ws", &N::ws),
            wField("error_message", &N::error_message),
            wField("ws_output", &N::ws_output),
            wField("created_time", &N::created_time),
            wField("updated_time", &N::updated_time),
        },
        WNulls::Remove);
    return noteCodec;
}

} // namespace

OSTREL_RECORD_JSON(NoteModel, noteCodec)
