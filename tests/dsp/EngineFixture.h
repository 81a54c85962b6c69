/*
 * Drives the engine from tests as a host would: whole signals go in, are cut into blocks, and come
 * back as whole signals. EngineRig prepares the engine once on construction; settle may then set
 * parameters without a glide, and run carries the engine's state from block to block and from one
 * call to the next. The free functions make test signals and measure their level.
 */
#pragma once

#include "VX3QuillonDsp.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace TWK::Test
{

using Signal = std::vector<double>;
using Channels = std::vector<Signal>;

/** An engine prepared for a rate and layout, fed whole signals in blocks as the processor does. */
struct EngineRig
{
    VX3QuillonDsp engine;
    int mainChannels;
    int sideChainChannels;

    EngineRig (double rate, int main = 2, int sideChain = 0, int blockSize = 512)
        : mainChannels (main), sideChainChannels (sideChain)
    {
        // Side-chain channels count as further inputs after the main ones, so run must append them
        // in that same order.
        engine.prepareToPlay (rate, blockSize, main + sideChain, main);
    }

    /** Delivers values and then re-prepares with the same settings, so the smoothed controls
        start at their targets instead of gliding there. */
    void settle (std::initializer_list<std::pair<int, float>> values)
    {
        for (auto [index, value] : values)
            engine.parameterChanged (index, value);

        // This relies on the engine keeping its targets when rate, block size and channel counts
        // are all unchanged; a different block size would put the defaults back and lose the
        // values just delivered.
        engine.prepareToPlay (engine.getSampleRate(), engine.getBlockSize(), engine.getNumInputChannels(),
                              engine.getNumOutputChannels());
    }

    /** Processes main (and side-chain) channels in place, in blocks; returns the main outputs. */
    template <typename Sample = double>
    Channels run (const Channels& main, const Channels& sideChain = {}, int blockSize = 512)
    {
        std::vector<std::vector<Sample>> buffers;

        for (const auto& channel : main)
            buffers.emplace_back (channel.begin(), channel.end());

        for (const auto& channel : sideChain)
            buffers.emplace_back (channel.begin(), channel.end());

        // The first main channel sets the length, so main must not be empty and no other channel
        // may be shorter.
        const int length = (int) main[0].size();

        for (int start = 0; start < length; start += blockSize)
        {
            // The last block takes the remainder: 1200 samples in blocks of 512 run as 512, 512
            // and 176.
            const int count = std::min (blockSize, length - start);
            std::vector<Sample*> pointers;

            for (auto& b : buffers)
                pointers.push_back (b.data() + start);

            if constexpr (std::is_same_v<Sample, float>)
                engine.processFloat (count, pointers.data(), pointers.data());
            else
                engine.processDouble (count, pointers.data(), pointers.data());
        }

        Channels out;

        // Side-chain buffers are left out of the result.
        for (int c = 0; c < (int) main.size(); ++c)
            out.emplace_back (buffers[(size_t) c].begin(), buffers[(size_t) c].end());

        return out;
    }
};

inline Signal impulse (int length, int at = 0, double height = 0.5)
{
    Signal s ((size_t) length, 0.0);
    s[(size_t) at] = height;
    return s;
}

inline Signal sine (int length, double rate, double frequency, double amplitude)
{
    Signal s ((size_t) length);

    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * std::sin (2.0 * 3.141592653589793 * frequency * i / rate);

    return s;
}

// Covers from up to but not including to, which must be greater than from; over whole periods a
// sine gives its amplitude divided by the square root of 2.
inline double rms (const Signal& s, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += s[(size_t) i] * s[(size_t) i];

    return std::sqrt (sum / (to - from));
}

} // namespace TWK::Test
