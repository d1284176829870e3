/*
 * Maps RecorderNotebook to and from JSON through one table pairing each key with a member, which
 * the closing macro ties to the struct's fromJson and toJson.
 */
#include "data/models/recorder_notebook.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<RecorderNotebook>& recorderNotebookCodec()
{
    using R = RecorderNotebook;
    // Built on the first call and shared from then on; C++ makes that first initialisation
    // thread-safe.
    static const WRecordCodec<R> recorderNotebookCodec({
        wField("id", &R::id),
        wField("uid", &R::uid),
        wField("type", &R::type),
        wField("duration", &R::duration),
        wField("lang", &R::lang),
        wField("trans_lang", &R::trans_lang),
        wField("title", &R::title),
        wField("suggestion", &R::suggestion),
        wField("snippet", &R::snippet),
        wField("audio", &R::audio),
        wField("transcript", &R::transcript),
        wField("stat", &R::stat),
        wField("status", &R::status),
        wField("created_time", &R::created_time),
        wField("updated_time", &R::updated_time),
    });
    return recorderNotebookCodec;
}

} // namespace

OSTREL_RECORD_JSON(RecorderNotebook, recorderNotebookCodec)
