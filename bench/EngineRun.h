#pragma once

#include "BenchSettings.h"
#include "BenchSignal.h"
#include "VX3QuillonDsp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace TWK::Bench
{

/** The program material for a number of input channels, fed one block at a time into the
    buffers an engine processes in place, from the start and around again. */
class ProgramFeed
{
public:
    ProgramFeed (int numChannels, double rate)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            source.push_back (makeSignal (signalLength, rate, c));
            buffers.emplace_back ((size_t) blockSize);
            pointers.push_back (buffers.back().data());
        }
    }

    /** Copies the current block of every channel to `destinations`, one per channel. */
    void copyBlockTo (float* const* destinations) const
    {
        for (size_t c = 0; c < source.size(); ++c)
            std::copy_n (source[c].begin() + position, blockSize, destinations[c]);
    }

    /** The feed's own buffers, loaded with the current block. */
    float* const* loadBlock()
    {
        copyBlockTo (pointers.data());
        return pointers.data();
    }

    void advance() noexcept { position = (position + blockSize) % signalLength; }

private:
    static constexpr int signalLength = blockSize * 64;

    std::vector<std::vector<float>> source, buffers;
    std::vector<float*> pointers;
    int position = 0;
};

/** Prepares an engine for the layout at the rate, with the setting's controls. With
    `extScWithSideChain`, Ext SC is switched on wherever the layout has a side-chain (and off
    where it has none), whatever the setting says. */
inline void setUpEngine (BaseDsp& engine, const Layout& layout, double rate, const Setting& setting, bool extScWithSideChain)
{
    engine.prepareToPlay (rate, blockSize, layout.main + layout.sideChain, layout.main);

    for (int p = 0; p < VX3QuillonDsp::numParameterIndices; ++p)
        engine.parameterChanged (p, setting.values[p]);

    if (extScWithSideChain)
        engine.parameterChanged (VX3QuillonDsp::extScIndex, layout.sideChain > 0 ? 1.0f : 0.0f);
}

/** Runs the engine alone on the program material, one block per iteration, and reports its
    real-time factor. */
inline void runEngine (benchmark::State& state, const Layout& layout, double rate, const Setting& setting, bool extScWithSideChain)
{
    VX3QuillonDsp engine;
    setUpEngine (engine, layout, rate, setting, extScWithSideChain);
    ProgramFeed feed (layout.main + layout.sideChain, rate);

    const double loopStart = threadCpuSeconds();

    for (auto _ : state)
    {
        float* const* channels = feed.loadBlock();
        engine.processFloat (blockSize, channels, channels);
        benchmark::DoNotOptimize (channels[0][0]);
        feed.advance();
    }

    state.SetLabel (std::string (layout.name) + " @ " + std::to_string ((int) rate) + ", " + setting.name);
    reportRealTimeFactor (state, rate, threadCpuSeconds() - loopStart);
}

/** Two contenders taking turns block for block, each block's CPU time charged to the one that
    ran it. A shared machine's speed drifts by tens of percent from one minute to the next;
    taking turns every block lets the drift fall on both alike, where two separate runs would
    each meet a different part of it. */
class Turns
{
public:
    template <typename Block>
    void take (int contender, Block&& block)
    {
        const double start = threadCpuSeconds();
        block();
        seconds[contender] += threadCpuSeconds() - start;
    }

    /** Seconds of audio per CPU second for one contender, after `blocks` turns each at `rate`. */
    double realTimeFactor (int contender, int64_t blocks, double rate) const noexcept
    {
        return seconds[contender] > 0.0 ? (double) blocks * blockSize / rate / seconds[contender] : 0.0;
    }

private:
    double seconds[2] {};
};

/** Two engines taking turns block for block on the same program material, one turn each per
    iteration, `first` as contender 0 and `second` as contender 1. */
inline Turns takeTurns (benchmark::State& state, BaseDsp& first, BaseDsp& second, ProgramFeed& feed)
{
    BaseDsp* const contenders[2] = { &first, &second };
    Turns turns;

    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
        {
            float* const* channels = feed.loadBlock();

            turns.take (k, [&]
            {
                contenders[k]->processFloat (blockSize, channels, channels);
                benchmark::DoNotOptimize (channels[0][0]);
            });
        }

        feed.advance();
    }

    return turns;
}

} // namespace TWK::Bench
