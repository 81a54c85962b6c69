#pragma once

#include <array>

namespace TWK::DSP
{

/** What the controls hold at each host sample of a chunk, in the forms the stages use. The
    engine fills it from its smoothed controls before the stages run over the chunk. */
struct ChunkControls
{
    static constexpr int maxLength = 64;
    using PerSample = std::array<double, maxLength>;

    PerSample power {};             // the Power crossfade's weight of the processed signal
    PerSample limit {}, outputGain {};
    PerSample ratioDivider {}, extSc {};

    // The VCA's exponent is linkedFactor * mean voltage + ownFactor * own voltage + exponentOffset.
    PerSample linkedFactor {}, halfLinkedFactor {}, ownFactor {}, exponentOffset {};
};

} // namespace TWK::DSP
