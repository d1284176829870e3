/*
 * Ties each JSON key of the realtime session to a member of AssemblyPayloadModel in one table,
 * from which the record's JSON conversion is made. A new setting needs both a member and an entry
 * here. The keys are the exchanged spelling, with camel case beside underscores, so they must not
 * be made uniform.
 */
#include "recording/recognisers/assembly_payload_model.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<AssemblyPayloadModel>& assemblyPayloadCodec()
{
    using M = AssemblyPayloadModel;
    // Built on the first call and shared by later ones.
    static const WRecordCodec<M> codec({
        wField("enabled", &M::enabled),
        wField("token", &M::token),
        wField("format_turns", &M::format_turns),
        wCustom<M>(
            "end_of_turn_confidence_threshold",
            [](const WJson::Json* entry, M& record) {
                if (entry && !entry->is_number())
                    WJson::toReal(*entry); // throws the decoding error of a wrong type
                // Any JSON number converts, so 1 is read as 1.0; a missing entry clears the
                // member.
                record.end_of_turn_confidence_threshold
                    = entry ? std::optional(entry->get<double>()) : std::nullopt;
            },
            [](const M& record) -> WJson::Json {
                // A missing threshold is written as null; the key itself is still there.
                return record.end_of_turn_confidence_threshold ? WJson::Json(*record.end_of_turn_confidence_threshold)
                                                               : WJson::Json(nullptr);
            }),
        wField("min_end_of_turn_silence_when_confident", &M::min_end_of_turn_silence_when_confident),
        wField("max_turn_silence", &M::max_turn_silence),
        wField("realtime_url", &M::realtime_url),
        wFieldOr("word_boost", &M::word_boost),
        wField("encoding", &M::encoding),
        wField("endUtteranceSilenceThreshold", &M::endUtteranceSilenceThreshold),
        wField("disablePartialTranscripts", &M::disablePartialTranscripts),
        wField("sample_rate", &M::sample_rate),
        wField("force_end_of_utterance_message", &M::force_end_of_utterance_message),
        wField("terminate_session_message", &M::terminate_session_message),
        wField("expires_at", &M::expires_at),
        wField("model", &M::model),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(AssemblyPayloadModel, assemblyPayloadCodec)
