// Cost of the codec on the PCM events the recorder streams (about ten per second): the event map
// is built once, so the figures are the encoding and decoding, not the making of test data.
// The reference is Qt's own CBOR of the same event, written and read back, measured in the same
// run: the channels' envelope is a few bytes around it, so encoding an event into the kept buffer
// and decoding its envelope should each cost about what Qt's CBOR costs (goals: at most 1.5x).
#include "bench_run.h"

#include "engine/standard_codec.h"

#include <QCborMap>

namespace {

constexpr double kCodecRatioGoal = 1.5;
const int64_t kCodecSizes[] = { 10560, 96000 };

QCborMap pcmEvent(qsizetype bytes)
{
    return QCborMap { { QStringLiteral("type"), QStringLiteral("data") },
        { QStringLiteral("data"), QByteArray(bytes, '\x11') } };
}

// The references: the event as Qt writes it in CBOR, and read back.
void BM_QtCborWrite(benchmark::State& state)
{
    const QCborValue event(pcmEvent(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(event.toCbor());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QtCborWrite)->Arg(kCodecSizes[0])->Arg(kCodecSizes[1]);

void BM_QtCborRead(benchmark::State& state)
{
    const QByteArray bytes = QCborValue(pcmEvent(state.range(0))).toCbor();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCborValue::fromCbor(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QtCborRead)->Arg(kCodecSizes[0])->Arg(kCodecSizes[1]);

// The event sink's path: the envelope written into a buffer kept from the previous event.
void BM_EncodePcmEventIntoKeptBuffer(benchmark::State& state)
{
    const QCborValue event(pcmEvent(state.range(0)));
    QByteArray buffer;
    for (auto _ : state) {
        engine::encodeSuccessEnvelope(event, buffer);
        benchmark::DoNotOptimize(buffer.constData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodePcmEventIntoKeptBuffer)->Arg(kCodecSizes[0])->Arg(kCodecSizes[1]);

// One-off messages: a new buffer each time.
void BM_EncodePcmEvent(benchmark::State& state)
{
    const QCborValue event(pcmEvent(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::encodeSuccessEnvelope(event));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodePcmEvent)->Arg(kCodecSizes[0])->Arg(kCodecSizes[1]);

void BM_DecodePcmEvent(benchmark::State& state)
{
    const QByteArray bytes = engine::encodeSuccessEnvelope(QCborValue(pcmEvent(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::decodeEnvelope(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodePcmEvent)->Arg(kCodecSizes[0])->Arg(kCodecSizes[1]);

} // namespace

int main(int argc, char** argv)
{
    const int status = runSpecifiedBenchmarks(argc, argv);
    for (const int64_t bytes : kCodecSizes) {
        const std::string size = std::to_string(bytes);
        benchgoals::ratioAtMost("encoding a " + size + "-byte PCM event into a kept buffer, against Qt's CBOR of it",
            "BM_EncodePcmEventIntoKeptBuffer/" + size, "BM_QtCborWrite/" + size, kCodecRatioGoal);
        benchgoals::ratioAtMost("decoding a " + size + "-byte PCM event, against Qt reading its CBOR",
            "BM_DecodePcmEvent/" + size, "BM_QtCborRead/" + size, kCodecRatioGoal);
    }
    return benchgoals::exitStatus(status);
}
