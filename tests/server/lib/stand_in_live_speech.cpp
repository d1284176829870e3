/*
 * Turns a growing count of received audio bytes into made-up speech results; the audio itself is
 * never looked at. due() converts both byte counts into whole half segments and emits one result
 * per half boundary crossed. No position is kept between calls, so the caller has to pass the last
 * `after` as the next `before` to get each result once.
 */
#include "stand_in_live_speech.h"

#include <QStringList>

#include <cmath>

namespace testserver {

namespace {

// Halves of segments heard in `bytes` of audio.
qint64 liveSpeechHalves(qint64 bytes, qint64 bytesPerSecond, double secondsPerSegment)
{
    const double halfBytes = secondsPerSegment * double(bytesPerSecond) / 2;
    return halfBytes > 0 ? qint64(std::floor(double(bytes) / halfBytes)) : 0;
}

} // namespace

QString StandInLiveSpeech::transcript(qint64 segment, bool final)
{
    if (!final)
        return QStringLiteral("Stand-in speech");
    return QStringLiteral("Stand-in speech, part %1 of the live transcript.").arg(segment + 1);
}

QList<StandInLiveSpeech::Result> StandInLiveSpeech::due(qint64 before, qint64 after, qint64 bytesPerSecond) const
{
    QList<Result> results;
    if (!isOn() || bytesPerSecond <= 0 || after <= before)
        return results;
    const qint64 segmentMs = qint64(std::llround(secondsPerSegment * 1000));
    // At 4 seconds a segment and 32000 bytes a second, a half is 64000 bytes. Growing from 60000
    // to 130000 gives 0 and 2, so half 1 (partial, 0 to 2000 ms) and half 2 (final, 0 to 4000 ms)
    // fall due.
    const qint64 from = liveSpeechHalves(before, bytesPerSecond, secondsPerSegment);
    const qint64 to = liveSpeechHalves(after, bytesPerSecond, secondsPerSegment);
    for (qint64 half = from + 1; half <= to; ++half) {
        Result result;
        result.segment = (half - 1) / 2;
        result.final = half % 2 == 0;
        result.startMs = result.segment * segmentMs;
        result.endMs = result.startMs + (result.final ? segmentMs : segmentMs / 2);
        result.transcript = transcript(result.segment, result.final);
        // The words share the result's time evenly.
        const QStringList words = result.transcript.split(QLatin1Char(' '));
        // Integer division can leave the last word ending a few milliseconds before endMs.
        const qint64 span = (result.endMs - result.startMs) / words.size();
        for (qsizetype i = 0; i < words.size(); ++i)
            result.words.append({ result.startMs + i * span, result.startMs + (i + 1) * span, words[i] });
        results.append(result);
    }
    return results;
}

} // namespace testserver
