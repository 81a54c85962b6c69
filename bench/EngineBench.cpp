#include "VX3QuillonDsp.h"

#include <benchmark/benchmark.h>

#include "BenchSignal.h"

namespace
{
using namespace TWK::Bench;

void engineBlock (benchmark::State& state)
{
    const auto& layout = LAYOUTS[state.range (0)];
    const double rate = RATES[state.range (1)];
    const int ins = layout.main + layout.sideChain;
    const int signalLength = blockSize * 64;

    TWK::VX3QuillonDsp engine;
    engine.prepareToPlay (rate, blockSize, ins, layout.main);
    engine.parameterChanged (TWK::VX3QuillonDsp::gainIndex, 0.8f);
    engine.parameterChanged (TWK::VX3QuillonDsp::extScIndex, layout.sideChain > 0 ? 1.0f : 0.0f);

    std::vector<std::vector<float>> source, channels ((size_t) ins, std::vector<float> ((size_t) blockSize));
    std::vector<float*> pointers;

    for (int c = 0; c < ins; ++c)
    {
        source.push_back (makeSignal (signalLength, rate, c));
        pointers.push_back (channels[(size_t) c].data());
    }

    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < ins; ++c)
            std::copy_n (source[(size_t) c].begin() + position, blockSize, channels[(size_t) c].begin());

        engine.processFloat (blockSize, pointers.data(), pointers.data());
        benchmark::DoNotOptimize (channels[0][0]);
        position = (position + blockSize) % signalLength;
    }

    state.SetLabel (std::string (layout.name) + " @ " + std::to_string ((int) rate));
    reportRealTimeFactor (state, rate);
}

BENCHMARK (engineBlock)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
