/*
 * Converts notebook sources, their images and their per-type payload to and from JSON, and
 * classifies source types as audio. Each record has a field table; the source table hands its
 * payload to lenientPayload on reading and to the payload's own toJson on writing. Images and
 * payloads drop nulls when written, while the source itself keeps them.
 */
#include "data/models/source_model.h"

#include "kit/models/w_record_codec.h"

namespace {

using WJson::Json;
using P = SourceModel::Payload;

const WRecordCodec<SourceImage>& imageCodec()
{
    static const WRecordCodec<SourceImage> codec(
        {
            wField("url", &SourceImage::url),
            wField("local", &SourceImage::local),
        },
        WNulls::Remove);
    return codec;
}

const WRecordCodec<P>& sourcePayloadCodec()
{
    // With nulls removed, a payload in which only `v` is set to 3 is written as {"v":3} instead of
    // listing every other key as null.
    static const WRecordCodec<P> codec(
        {
            wField("is_sync", &P::is_sync),
            wField("is_watch", &P::is_watch),
            wField("file_name", &P::file_name),
            wField("remote_url", &P::remote_url),
            wField("file_size", &P::file_size),
            wField("pdf_page", &P::pdf_page),
            wField("public_url", &P::public_url),
            wField("author_name", &P::author_name),
            wField("thumbnail_url", &P::thumbnail_url),
            wField("duration", &P::duration),
            wField("text_length", &P::text_length),
            wCustom<P>(
                "url",
                [](const Json* entry, P& payload) {
                    // The member holds one text whatever shape arrives: a list such as ["a","b"]
                    // is stored as that JSON text, and a missing key clears the member.
                    if (!entry)
                        payload.url = std::nullopt;
                    else if (entry->is_array()) // an image list given as a list
                        payload.url = WJson::dumpText(*entry);
                    else
                        payload.url = WJson::toText(*entry);
                },
                [](const P& payload) { return payload.url ? WJson::fromText(*payload.url) : Json(nullptr); }),
            wField("summary", &P::summary),
            wField("key_topics", &P::key_topics),
            wField("transcribe", &P::transcribe),
            wField("audio_status", &P::audio_status),
            wField("show_speaker_label", &P::show_speaker_label),
            wField("device_transcript", &P::device_transcript),
            wField("is_live", &P::is_live),
            wField("sharable", &P::sharable),
            wField("translatable", &P::translatable),
            wField("mix_with_others", &P::mix_with_others),
            wField("translated_lang", &P::translated_lang),
            wField("lang", &P::lang),
            wField("language", &P::language),
            wField("hide_speaker", &P::hide_speaker),
            wField("call_id", &P::call_id),
            wField("merged", &P::merged),
            wField("backup", &P::backup),
            wField("continuous", &P::continuous),
            wField("tmp_audio", &P::tmp_audio),
            wField("v", &P::v),
        },
        WNulls::Remove);
    return codec;
}

// A map decodes strictly; a text is tried as JSON and fails silently; anything else is absent.
std::optional<P> lenientPayload(const Json* entry)
{
    if (!entry)
        return std::nullopt;
    // No try block here: a decode error in a real map reaches the caller, whereas the same map
    // wrapped in a text would give an absent payload.
    if (entry->is_object())
        return P::fromJson(*entry);
    if (!entry->is_string())
        return std::nullopt;
    // Valid JSON is not enough: the text "[1]" parses but is no map, so it gives an absent
    // payload. The view borrows the entry's own string, which outlives the call.
    Json parsed;
    if (!WJson::tryParse(std::string_view(entry->get_ref<const std::string&>()), parsed) || !parsed.is_object())
        return std::nullopt;
    // Only decode errors are swallowed; other exceptions, such as a failed allocation, still pass
    // through.
    try {
        return P::fromJson(parsed);
    } catch (const WJsonDecodeError&) {
        return std::nullopt;
    }
}

const WRecordCodec<SourceModel>& sourceCodec()
{
    using S = SourceModel;
    // A payload that arrived as the text {"v":3} leaves as a real map, so reading and writing a
    // record can change its shape. An absent payload is written as null.
    static const WRecordCodec<S> codec({
        wField("id", &S::id),
        wField("uid", &S::uid),
        wField("nid", &S::nid),
        wField("stat", &S::stat),
        wField("is_local", &S::is_local),
        wField("title", &S::title),
        wField("type", &S::type),
        wField("content", &S::content),
        wCustom<S>(
            "payload", [](const Json* entry, S& source) { source.payload = lenientPayload(entry); },
            [](const S& source) { return source.payload ? source.payload->toJson() : Json(nullptr); })
            .readFirst(),
        wField("source_images", &S::source_images),
        wField("audio_transcript", &S::audio_transcript),
        wField("script", &S::script),
        wField("created_time", &S::created_time),
        wField("updated_time", &S::updated_time),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(SourceImage, imageCodec)
OSTREL_RECORD_JSON(SourceModel::Payload, sourcePayloadCodec)
OSTREL_RECORD_JSON(SourceModel, sourceCodec)

namespace SourceTypes {

bool isAudio(const QString& type)
{
    // Exact, case-sensitive match. "audio3", "audio4" and "audio5" are not in the list and give
    // false, as does an empty type.
    for (const char* name : { uploadedAudio, uploadedAudio2, audio, audio2, youtube2, youtube })
        if (type == QLatin1String(name))
            return true;
    return false;
}

} // namespace SourceTypes
