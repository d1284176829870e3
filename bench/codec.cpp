// Encoding cost of the PCM events the recorder streams (about ten per second).
#include "engine/standard_codec.h"

#include <benchmark/benchmark.h>

#include <QCborMap>

static void BM_EncodeDecodePcmEvent(benchmark::State& state)
{
    const QByteArray pcm(int(state.range(0)), '\x11');
    for (auto _ : state) {
        QCborMap event{{QStringLiteral("type"), QStringLiteral("data")}, {QStringLiteral("data"), pcm}};
        const QByteArray bytes = engine::encodeMessage(event);
        benchmark::DoNotOptimize(engine::decodeMessage(bytes));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeDecodePcmEvent)->Arg(10560)->Arg(96000);

BENCHMARK_MAIN();
