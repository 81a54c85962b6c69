#pragma once

#include "BenchSettings.h"
#include "BenchSignal.h"
#include "VX3QuillonDsp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TWK::Bench
{

/** Runs the engine alone on the program material, one block per iteration, and reports its
    real-time factor. With `extScWithSideChain`, Ext SC is switched on wherever the layout has a
    side-chain (and off where it has none), whatever the setting says. */
inline void runEngine (benchmark::State& state, const Layout& layout, double rate, const Setting& setting, bool extScWithSideChain)
{
    const int ins = layout.main + layout.sideChain;
    const int signalLength = blockSize * 64;

    VX3QuillonDsp engine;
    engine.prepareToPlay (rate, blockSize, ins, layout.main);

    for (int p = 0; p < VX3QuillonDsp::numParameterIndices; ++p)
        engine.parameterChanged (p, setting.values[p]);

    if (extScWithSideChain)
        engine.parameterChanged (VX3QuillonDsp::extScIndex, layout.sideChain > 0 ? 1.0f : 0.0f);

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

} // namespace TWK::Bench
