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
    chebyLimits (Circuit::shaperOrder, shaperCoeffs.data(), &shaperLow, &shaperHigh);
}

void OutputStage::reset() noexcept
{
    lowpassState.fill (0.0);
}

template <int L>
void OutputStage::run (int count, int numChannels, double* const* samples, const double* const* gains, const ChunkControls& controls) noexcept
{
    switch (numChannels)
    {
        case 1:  runChannels<L, 1> (count, 1, samples, gains, controls); break;
        case 2:  runPair<L> (count, samples, gains, controls); break;
        default: runChannels<L, 0> (count, numChannels, samples, gains, controls); break;
    }
}

template <int L, int fixedChannels>
void OutputStage::runChannels (int count, int numChannels, double* const* samples, const double* const* gains,
                               const ChunkControls& controls) noexcept
{
    const int n = fixedChannels > 0 ? fixedChannels : std::min (numChannels, maxChannels);
    double state[maxChannels];
    std::copy_n (lowpassState.begin(), n, state);

    for (int i = 0; i < count; ++i)
    {
        const double limit = controls.limit[(size_t) i], outputGain = controls.outputGain[(size_t) i];

        for (int p = i * L; p < i * L + L; ++p)
        {
            for (int c = 0; c < n; ++c)
                samples[c][p] = step (samples[c][p], gains[c][p], limit, outputGain, state[c]);
        }
    }

    std::copy_n (state, n, lowpassState.begin());
}

template <int L>
void OutputStage::runPair (int count, double* const* samples, const double* const* gains, const ChunkControls& controls) noexcept
{
    const PairSteps pair (*this);
    __m128d state = _mm_set_pd (lowpassState[1], lowpassState[0]);
    double* const left = samples[0];
    double* const right = samples[1];

    for (int i = 0; i < count; ++i)
    {
        const __m128d limit = _mm_set1_pd (controls.limit[(size_t) i]), outputGain = _mm_set1_pd (controls.outputGain[(size_t) i]);

        for (int p = i * L; p < i * L + L; ++p)
        {
            const __m128d out = pair.step (_mm_set_pd (right[p], left[p]), _mm_set_pd (gains[1][p], gains[0][p]), limit, outputGain, state);
            _mm_store_sd (left + p, out);
            _mm_storeh_pd (right + p, out);
        }
    }

    _mm_store_sd (&lowpassState[0], state);
    _mm_storeh_pd (&lowpassState[1], state);
}

template void OutputStage::run<1> (int, int, double* const*, const double* const*, const ChunkControls&) noexcept;
template void OutputStage::run<2> (int, int, double* const*, const double* const*, const ChunkControls&) noexcept;
template void OutputStage::run<4> (int, int, double* const*, const double* const*, const ChunkControls&) noexcept;

} // namespace TWK::DSP
