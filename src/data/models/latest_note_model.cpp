/*
 * Converts a notebook's cached notes to and from JSON through one table of two keys.
 */
#include "data/models/latest_note_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<LatestNoteModel>& latestNoteCodec()
{
    // wFieldOr suits list, which has no absent state, while id can be absent.
    static const WRecordCodec<LatestNoteModel> latestNoteCodec({
        wFieldOr("list", &LatestNoteModel::list),
        wField("id", &LatestNoteModel::id),
    });
    return latestNoteCodec;
}

} // namespace

OSTREL_RECORD_JSON(LatestNoteModel, latestNoteCodec)
