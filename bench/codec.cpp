// Cost of the codec on the PCM events the recorder streams (about ten per second): the event map
// is built once, so the figures are the encoding and decoding, not the making of test data.
#include "engine/standard_codec.h"

#include <benchmark/benchmark.h>

#include <QCborMap>

namespace {

QCborMap pcmEvent(qsizetype bytes)
{
    return QCborMap { { QStringLiteral("type"), QStringLiteral("data") },
        { QStringLiteral("data"), QByteArray(bytes, '\x11') } };
}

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
BENCHMARK(BM_EncodePcmEventIntoKeptBuffer)->Arg(10560)->Arg(96000);

// One-off messages: a new buffer each time.
void BM_EncodePcmEvent(benchmark::State& state)
{
    const QCborValue event(pcmEvent(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::encodeSuccessEnvelope(event));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodePcmEvent)->Arg(10560)->Arg(96000);

void BM_DecodePcmEvent(benchmark::State& state)
{
    const QByteArray bytes = engine::encodeSuccessEnvelope(QCborValue(pcmEvent(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::decodeEnvelope(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodePcmEvent)->Arg(10560)->Arg(96000);

} // namespace

BENCHMARK_MAIN();
