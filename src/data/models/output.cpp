/*
 * Converts answers and the citations inside them to and from JSON. The two codecs treat absent
 * values differently: a citation writes null, while an output leaves the key out.
 */
#include "data/models/output.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<Citation>& citationCodec()
{
    static const WRecordCodec<Citation> codec({
        wField("source_id", &Citation::source_id),
        wField("start", &Citation::start),
        wField("end", &Citation::end),
        wField("quote", &Citation::quote),
    });
    return codec;
}

const WRecordCodec<Output>& outputCodec()
{
    // The lists use wFieldOr because they have no absent state; an empty one is still written,
    // even though nulls are removed.
    static const WRecordCodec<Output> codec(
        {
            wField("template_id", &Output::template_id),
            wField("template_type", &Output::template_type),
            wField("note", &Output::note),
            wField("stat", &Output::stat),
            wField("answer", &Output::answer),
            wField("language", &Output::language),
            wFieldOr("clip", &Output::clip),
            wFieldOr("citations", &Output::citations),
        },
        WNulls::Remove);
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(Citation, citationCodec)
OSTREL_RECORD_JSON(Output, outputCodec)
