/*
 * Translates a folder row to and from JSON through one table tying keys to members, which the
 * closing macro uses for fromJson and toJson.
 */
#include "data/models/folder_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<FolderModel>& folderCodec()
{
    using F = FolderModel;
    // Built on the first call, then shared by later ones.
    static const WRecordCodec<F> folderCodec({
        wField("id", &F::id),
        wField("rid", &F::rid),
        wField("fid", &F::fid),
        wField("uid", &F::uid),
        wField("name", &F::name),
        wField("ack", &F::ack),
        wField("created_time", &F::created_time),
        wField("updated_time", &F::updated_time),
    });
    return folderCodec;
}

} // namespace

OSTREL_RECORD_JSON(FolderModel, folderCodec)
