#include "VX3QuillonDsp.h"

#include <benchmark/benchmark.h>

#include "BenchSignal.h"

#include <string>

namespace
{
using namespace TWK::Bench;
using Dsp = TWK::VX3QuillonDsp;

/** Control settings a benchmark runs at, in the processor's parameter order. */
struct Setting
{
    const char* name;
    float values[Dsp::numParameterIndices];
};

// The benchmark's long-standing setting (Gain 0.8, Ext SC on with a side-chain), and the
// "Smashed" factory preset with Ext SC on: heavy compression all the time.
constexpr Setting DRIVEN { "gain 0.8", { 1, 1, 1, 0.8f, 0.0f, 0.5f, 0.5f, 0.611f, 0 } };
constexpr Setting DEFAULTS { "defaults", { 1, 1, 1, 0.5f, 0.0f, 0.5f, 0.5f, 0.611f, 0 } };
constexpr Setting SMASHED { "Smashed", { 1, 1, 1, 1.0f, 1.0f, 0.0f, 0.0f, 0.286f, 1 } };

void runEngine (benchmark::State& state, const Layout& layout, double rate, const Setting& setting, bool extScWithSideChain)
{
    const int ins = layout.main + layout.sideChain;
    const int signalLength = blockSize * 64;

    Dsp engine;
    engine.prepareToPlay (rate, blockSize, ins, layout.main);

    for (int p = 0; p < Dsp::numParameterIndices; ++p)
        engine.parameterChanged (p, setting.values[p]);

    if (extScWithSideChain)
        engine.parameterChanged (Dsp::extScIndex, layout.sideChain > 0 ? 1.0f : 0.0f);

    std::vector<std::vector<float>> source, channels ((size_t) ins, std::vector<float> ((size_t) blockSize));
    std::vector<float*> pointers;

    for (int c = 0; c < ins; ++c)
    {
        source.push_back (makeSignal (signalLength, rate, c));
        pointers.push_back (channels[(size_t) c].data());
    }

    int position = 0;

    const double loopStart = threadCpuSeconds();

    for (auto _ : state)
    {
        for (int c = 0; c < ins; ++c)
            std::copy_n (source[(size_t) c].begin() + position, blockSize, channels[(size_t) c].begin());

        engine.processFloat (blockSize, pointers.data(), pointers.data());
        benchmark::DoNotOptimize (channels[0][0]);
        position = (position + blockSize) % signalLength;
    }

    state.SetLabel (std::string (layout.name) + " @ " + std::to_string ((int) rate) + ", " + setting.name);
    reportRealTimeFactor (state, rate, threadCpuSeconds() - loopStart);
}

/** Every layout and rate; Ext SC follows the side-chain, as before. */
void engineBlock (benchmark::State& state)
{
    runEngine (state, LAYOUTS[state.range (0)], RATES[state.range (1)], DRIVEN, true);
}

/** The default controls, Ext SC on wherever there is a side-chain. */
void engineDefaults (benchmark::State& state)
{
    runEngine (state, LAYOUTS[state.range (0)], RATES[state.range (1)], DEFAULTS, true);
}

/** "Smashed" with Ext SC on: stereo with a stereo side-chain. */
void engineSmashedExtSc (benchmark::State& state)
{
    runEngine (state, LAYOUTS[state.range (0)], RATES[state.range (1)], SMASHED, false);
}

BENCHMARK (engineBlock)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineDefaults)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineSmashedExtSc)->ArgsProduct ({ { 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
