#include "EngineRun.h"
#include "ReferenceQuillonDsp.h"

namespace
{
using namespace TWK::Bench;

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

/** The engine against the per-sample reference it replaced (the tests' yardstick), block for
    block in turn on the same input, each block's CPU time charged to the one that ran it. A
    shared machine's speed drifts by tens of percent from one minute to the next; taking turns
    every block lets the drift fall on both alike, so the speed-up holds where two separate
    runs would not. Range 0 picks the setting (defaults, "Smashed"), as the other benchmarks'
    Ext SC rule applies: on wherever there is a side-chain. */
void engineAgainstReference (benchmark::State& state)
{
    const Layout& layout = LAYOUTS[state.range (0)];
    const double rate = RATES[state.range (1)];
    const Setting& setting = state.range (2) == 0 ? DEFAULTS : SMASHED;
    const int ins = layout.main + layout.sideChain;
    const int signalLength = blockSize * 64;

    TWK::VX3QuillonDsp engine;
    TWK::Test::ReferenceQuillonDsp reference;
    TWK::BaseDsp* const both[2] = { &engine, &reference };

    for (auto* dsp : both)
    {
        dsp->prepareToPlay (rate, blockSize, ins, layout.main);

        for (int p = 0; p < TWK::VX3QuillonDsp::numParameterIndices; ++p)
            dsp->parameterChanged (p, setting.values[p]);

        dsp->parameterChanged (TWK::VX3QuillonDsp::extScIndex, layout.sideChain > 0 ? 1.0f : 0.0f);
    }

    std::vector<std::vector<float>> source, channels ((size_t) ins, std::vector<float> ((size_t) blockSize));
    std::vector<float*> pointers;

    for (int c = 0; c < ins; ++c)
    {
        source.push_back (makeSignal (signalLength, rate, c));
        pointers.push_back (channels[(size_t) c].data());
    }

    double seconds[2] = {};
    int position = 0;

    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
        {
            for (int c = 0; c < ins; ++c)
                std::copy_n (source[(size_t) c].begin() + position, blockSize, channels[(size_t) c].begin());

            const double start = threadCpuSeconds();
            both[k]->processFloat (blockSize, pointers.data(), pointers.data());
            benchmark::DoNotOptimize (channels[0][0]);
            seconds[k] += threadCpuSeconds() - start;
        }

        position = (position + blockSize) % signalLength;
    }

    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_x"] = seconds[0] > 0.0 ? audioSeconds / seconds[0] : 0.0;
    state.counters["cpu_percent"] = audioSeconds > 0.0 ? 100.0 * seconds[0] / audioSeconds : 0.0;
    state.counters["reference_realtime_x"] = seconds[1] > 0.0 ? audioSeconds / seconds[1] : 0.0;
    state.counters["speedup"] = seconds[0] > 0.0 ? seconds[1] / seconds[0] : 0.0;
    state.SetLabel (std::string (layout.name) + " @ " + std::to_string ((int) rate) + ", " + setting.name);
}

BENCHMARK (engineBlock)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineDefaults)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineSmashedExtSc)->ArgsProduct ({ { 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAgainstReference)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 }, { 0 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAgainstReference)->ArgsProduct ({ { 2 }, { 0, 1, 2, 3 }, { 1 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
