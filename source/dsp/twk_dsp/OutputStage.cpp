/*
 * Designs the output stage's low-pass and saturator polynomial, then runs the stage in place over
 * a chunk. prepare() has to come before run(), since step() works from the coefficients it sets;
 * while they are still zero the output is zero. The low-pass states carry over from one chunk to
 * the next until reset() clears them.
 */
#include "OutputStage.h"
#include "ChebyWaveshaper.h"
#include "CircuitModel.h"
#include "FirstOrderFilter.h"
#include "SimdPortability.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TWK::DSP
{

void OutputStage::prepare (double oversampledRate) noexcept
{
    const auto lp = designFirstOrder (Circuit::lowpassFrequency, oversampledRate, false);
    lowpass = { lp.b0, lp.b1, lp.a1 };

    chebyWaveshaper (Circuit::shaperOrder, shaperCoeffs.data(), Circuit::HARMONICS, Circuit::shaperScale);
    // Works on the coefficients just written, so it has to follow chebyWaveshaper(); step() clamps
    // to these limits.
    chebyLimits (Circuit::shaperOrder, shaperCoeffs.data(), &shaperLow, &shaperHigh);
}

void OutputStage::reset() noexcept
{
    lowpassState.fill (0.0);
}

template <int L>
void OutputStage::run (int count, int numChannels, double* const* samples, const double* const* gains, const ChunkControls& controls) noexcept
{
    // The channels run side by side: each low-pass is a recursion of its own, and several of
    // them interleaved keep the processor busy while each waits on its previous step.
    const int n = std::min (numChannels, maxChannels);
    // A local copy, as writes through the samples pointers could otherwise alias the member and
    // force reloads.
    double state[maxChannels];
    std::copy_n (lowpassState.begin(), n, state);

    for (int i = 0; i < count; ++i)
    {
        // One control value holds for L steps: at 4x, host sample 3 covers p = 12 to 15.
        const double limit = controls.limit[(size_t) i], outputGain = controls.outputGain[(size_t) i];

        for (int p = i * L; p < i * L + L; ++p)
            for (int c = 0; c < n; ++c)
                samples[c][p] = step (samples[c][p], gains[c][p], limit, outputGain, state[c]);
    }

    std::copy_n (state, n, lowpassState.begin());
}

// The template's body is visible only in this file, so each factor used elsewhere must be
// instantiated here.
template void OutputStage::run<1> (int, int, double* const*, const double* const*, const ChunkControls&) noexcept;
template void OutputStage::run<2> (int, int, double* const*, const double* const*, const ChunkControls&) noexcept;
template void OutputStage::run<4> (int, int, double* const*, const double* const*, const ChunkControls&) noexcept;

} // namespace TWK::DSP
