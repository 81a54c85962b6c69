#pragma once

#include <array>

namespace TWK::DSP
{

/** What the controls hold at each host sample of a chunk, in the forms the stages use. The
    engine fills it from its smoothed controls before the stages run over the chunk. */
struct ChunkControls
{
    // 128 host samples: each chunk moves the filters' histories on and hands its buffers from
    // stage to stage, a cost per chunk that longer chunks share out (docs/performance.md).
    static constexpr int maxLength = 128;
    using PerSample = std::array<double, maxLength>;

    PerSample power {};             // the Power crossfade's weight of the processed signal
    PerSample limit {}, outputGain {};
    PerSample ratioDivider {}, extSc {};

    // The VCA's exponent is linkedFactor * mean voltage + ownFactor * own voltage + exponentOffset.
    PerSample linkedFactor {}, halfLinkedFactor {}, ownFactor {}, exponentOffset {};
};

} // namespace TWK::DSP
