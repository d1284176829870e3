/*
 * Maps a note template to and from JSON; the table's keys are the stored names, so renaming a
 * member must leave its key text alone or existing records stop matching.
 */
#include "data/models/template_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<TemplateModel>& templateCodec()
{
    using T = TemplateModel;
    static const WRecordCodec<T> templateCodec({
        wField("id", &T::id),
        wField("uid", &T::uid),
        wField("title", &T::title),
        wField("lang", &T::lang),
        wField("type", &T::type),
        wField("content", &T::content),
        wField("created_time", &T::created_time),
        wField("updated_time", &T::updated_time),
    });
    return templateCodec;
}

} // namespace

OSTREL_RECORD_JSON(TemplateModel, templateCodec)
