/*
 * Converts recorder readings and state events to and from JSON, and writes both as text. Two codec
 * tables pair each JSON key with a read and a write function, and the state table nests
 * WRecorderAmplitude's own fromJson and toJson under "amplitude". Numbers in both tables go
 * through recorderStateNumber, so a bad number fails the same way in either.
 */
#include "recording/session/w_recorder_state.h"

#include "kit/models/w_record_codec.h"

namespace {

using WJson::Json;

// The host sends 32-bit floats, but an integral reading must not fail the event.
double recorderStateNumber(const Json* entry)
{
    // A null pointer means the key is absent and gives 0. A JSON null that arrives as an entry is
    // not a number, so it throws below.
    if (!entry)
        return 0;
    if (!entry->is_number())
        throw WJsonDecodeError(QString(), QStringLiteral("not a number"));
    // Converts integers too, so 3 reads as 3.0.
    return entry->get<double>();
}

QString recorderStateReal(double value)
{
    return WJson::textForm(Json(value));
}

const WRecordCodec<WRecorderAmplitude>& amplitudeCodec()
{
    using A = WRecorderAmplitude;
    // Built on the first call and shared afterwards.
    static const WRecordCodec<A> codec({
        wCustom<A>(
            "max", [](const Json* entry, A& a) { a.max = recorderStateNumber(entry); },
            [](const A& a) { return Json(a.max); }),
        wCustom<A>(
            "current", [](const Json* entry, A& a) { a.current = recorderStateNumber(entry); },
            [](const A& a) { return Json(a.current); }),
    });
    return codec;
}

const WRecordCodec<WRecorderState>& stateCodec()
{
    using S = WRecorderState;
    static const WRecordCodec<S> codec({
        wCustom<S>(
            "state", [](const Json* entry, S& s) { s.state = entry ? WJson::toText(*entry) : QString(); },
            [](const S& s) { return WJson::fromText(s.state); }),
        wCustom<S>(
            "duration", [](const Json* entry, S& s) { s.duration = recorderStateNumber(entry); },
            [](const S& s) { return Json(s.duration); }),
        wCustom<S>(
            "amplitude",
            [](const Json* entry, S& s) {
                // A wrong type here falls back to zeros, but a non-numeric "max" or "current"
                // inside a real object still throws.
                s.amplitude = entry && entry->is_object() ? WRecorderAmplitude::fromJson(*entry) : WRecorderAmplitude {};
            },
            [](const S& s) { return s.amplitude.toJson(); }),
        wCustom<S>(
            "amplitudes",
            [](const Json* entry, S& s) {
                // Unlike "amplitude", a present entry of the wrong type is not replaced here but
                // handed to the list decoder.
                s.amplitudes = entry ? WRecordCodecDetail::ValueCodec<QList<WRecorderAmplitude>>::decode(*entry)
                                     : QList<WRecorderAmplitude> {};
            },
            [](const S& s) { return WRecordCodecDetail::ValueCodec<QList<WRecorderAmplitude>>::encode(s.amplitudes); }),
    });
    return codec;
}

} // namespace

OSTREL_RECORD_JSON(WRecorderAmplitude, amplitudeCodec)

QString WRecorderAmplitude::toString() const
{
    return QStringLiteral("Amplitude{max: ") + recorderStateReal(max) + QStringLiteral(", current: ")
        + recorderStateReal(current) + QLatin1Char('}');
}

OSTREL_RECORD_JSON(WRecorderState, stateCodec)

WRecorderState WRecorderState::copyWith(QList<WRecorderAmplitude> newAmplitudes, double newDuration) const
{
    // The state name and the single amplitude carry over unchanged.
    WRecorderState copy = *this;
    copy.amplitudes = std::move(newAmplitudes);
    copy.duration = newDuration;
    return copy;
}

QString WRecorderState::toString() const
{
    // The amplitudes list is left out of the text, so two unequal states can print alike.
    return QStringLiteral("State{state: ") + state + QStringLiteral(", duration: ") + recorderStateReal(duration)
        + QStringLiteral(", amplitude: ") + amplitude.toString() + QLatin1Char('}');
}
