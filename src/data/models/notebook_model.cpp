/*
 * Converts a notebook to and from JSON, where its hashtags can arrive as a list, as comma-joined
 * text, or both. Decoding fills tag_list from the list if there is one, otherwise from the text,
 * and keeps the text separately in tags. Encoding writes a single "tags" key, so the list survives
 * only in joined form.
 */
#include "data/models/notebook_model.h"

#include "kit/models/w_record_codec.h"

namespace {

using WJson::Json;

// The tag list is built before the other keys are read.
WField<NotebookModel> tagListField()
{
    WField<NotebookModel> field { "tag_list",
        [](const Json& map, NotebookModel& notebook) {
            // Both lookups go to the map, not to notebook.tags, which has not been filled at this
            // point.
            if (const Json* list = WJson::find(map, "tag_list")) {
                WRecordCodecDetail::underKey("tag_list",
                    [&] { notebook.tag_list = WRecordCodecDetail::ValueCodec<QStringList>::decode(*list); });
            } else if (const Json* tags = WJson::find(map, "tags")) {
                // An emptied list travels as "": no tags, not one blank tag.
                const QString text = WJson::textForm(*tags);
                // With no list, the text "#a,#b" becomes the two tags "#a" and "#b".
                notebook.tag_list = text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
            } else {
                // Neither key was found: the list is absent, which operator== tells apart from an
                // empty list.
                notebook.tag_list = std::nullopt;
            }
        },
        {} };
    return std::move(field).readFirst();
}

const WRecordCodec<NotebookModel>& notebookCodec()
{
    using N = NotebookModel;
    static const WRecordCodec<N> notebookCodec({
        tagListField(),
        wField("id", &N::id),
        wField("uid", &N::uid),
        wField("fid", &N::fid),
        wField("stat", &N::stat),
        wField("title", &N::title),
        wCustom<N>(
            "tags",
            [](const Json* entry, N& notebook) {
                notebook.tags = entry ? std::optional(WJson::toText(*entry)) : std::nullopt;
            },
            [](const N& notebook) -> Json {
                // The stored text wins; the notebook subsystem keeps both in step.
                if (notebook.tags)
                    return WJson::fromText(*notebook.tags);
                // The join must mirror the split above, so a tag must not contain a comma: "a,b"
                // would come back as two tags. An empty list gives "", which is read back as an
                // empty list.
                if (notebook.tag_list)
                    return WJson::fromText(notebook.tag_list->join(QLatin1Char(',')));
                // A null keeps the key in the output, as toJson promises for absent values.
                return nullptr;
            }),
        wField("suggestion", &N::suggestion),
        wField("suggestion_list", &N::suggestion_list),
        wField("snippet", &N::snippet),
        wField("is_local", &N::is_local),
        wField("share_stat", &N::share_stat),
        wField("created_time", &N::created_time),
        wField("updated_time", &N::updated_time),
    });
    return notebookCodec;
}

} // namespace

OSTREL_RECORD_JSON(NotebookModel, notebookCodec)
