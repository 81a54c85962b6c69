#pragma once

#include "ChunkControls.h"

#include <array>

namespace TWK::DSP
{

/** What follows the VCA at L times the host rate: the output stage (Limit chooses whether the
    VCA's gain applies, Output sets the stage's gain), its 31.2 kHz low-pass and the
    fifth-order saturator. Nothing here feeds back into the circuit, so it runs as a pass over
    a chunk once the feedback loop has worked out the chunk's gains.
*/
class OutputStage
{
public:
    static constexpr int maxChannels = 8;

    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;

    /** Replaces `count` host samples' worth of each channel's oversampled input, in place, by
        the saturator's output, each step with the VCA gain the loop found for it. */
    template <int L>
    void run (int count, int numChannels, double* const* samples, const double* const* gains, const ChunkControls& controls) noexcept;

private:
    // The channels run side by side: each low-pass is a recursion of its own, and two of them
    // interleaved keep the processor busy while each waits on its previous step.
    template <int L, int fixedChannels>
    void runChannels (int count, int numChannels, double* const* samples, const double* const* gains, const ChunkControls& controls) noexcept;

    template <int L>
    void runPair (int count, double* const* samples, const double* const* gains, const ChunkControls& controls) noexcept;

    double saturate (double w) const noexcept;

    struct FirstOrder { double b0 = 0, b1 = 0, a1 = 0; };
    FirstOrder lowpass;
    std::array<double, maxChannels> lowpassState {};

    std::array<double, 6> shaperCoeffs {};
    double shaperLow = 0, shaperHigh = 0;
};

} // namespace TWK::DSP
