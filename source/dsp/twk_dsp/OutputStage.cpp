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

inline double OutputStage::saturate (double w) const noexcept
{
    // Clamped to the turning points, where the polynomial stops rising.
    w = w > shaperHigh ? shaperHigh : std::max (shaperLow, w);

    const auto& a = shaperCoeffs;
    const double w2 = w * w, w3 = w2 * w, w4 = w3 * w, w5 = w4 * w;
    return a[0] + a[1] * w + a[2] * w2 + a[3] * w3 + a[4] * w4 + a[5] * w5;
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
            {
                const double x = samples[c][p];
                const double y = ((gains[c][p] * x - x) * limit + x) * outputGain;

                // The 31.2 kHz low-pass after the output stage. A state that overflowed (only an
                // overflowing input can do that) starts again from rest; the check is a branch
                // the processor predicts, off the recursion's path.
                const double w = lowpass.b0 * y + state[c];
                state[c] = lowpass.b1 * y - lowpass.a1 * w;

                if (__builtin_expect (! (std::abs (state[c]) <= std::numeric_limits<double>::max()), 0))
                    state[c] = 0.0;

                samples[c][p] = saturate (w);
            }
        }
    }

    std::copy_n (state, n, lowpassState.begin());
}

template <int L>
void OutputStage::runPair (int count, double* const* samples, const double* const* gains, const ChunkControls& controls) noexcept
{
    // The same steps as runChannels, the two channels of a stereo pair in the two lanes of one
    // register: every operation the same, so the result is the same to the bit.
    const __m128d b0 = _mm_set1_pd (lowpass.b0), b1 = _mm_set1_pd (lowpass.b1), a1 = _mm_set1_pd (lowpass.a1);
    const __m128d low = _mm_set1_pd (shaperLow), high = _mm_set1_pd (shaperHigh);
    const __m128d largest = _mm_set1_pd (std::numeric_limits<double>::max());
    const __m128d signless = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    __m128d a[6];

    for (size_t k = 0; k < 6; ++k)
        a[k] = _mm_set1_pd (shaperCoeffs[k]);

    __m128d state = _mm_set_pd (lowpassState[1], lowpassState[0]);
    double* const left = samples[0];
    double* const right = samples[1];

    for (int i = 0; i < count; ++i)
    {
        const __m128d limit = _mm_set1_pd (controls.limit[(size_t) i]), outputGain = _mm_set1_pd (controls.outputGain[(size_t) i]);

        for (int p = i * L; p < i * L + L; ++p)
        {
            const __m128d x = _mm_set_pd (right[p], left[p]);
            const __m128d gain = _mm_set_pd (gains[1][p], gains[0][p]);
            const __m128d y = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (_mm_mul_pd (gain, x), x), limit), x), outputGain);

            const __m128d w = _mm_add_pd (_mm_mul_pd (b0, y), state);
            state = _mm_sub_pd (_mm_mul_pd (b1, y), _mm_mul_pd (a1, w));

            if (__builtin_expect (_mm_movemask_pd (_mm_cmple_pd (_mm_and_pd (state, signless), largest)) != 3, 0))
                state = _mm_and_pd (state, _mm_cmple_pd (_mm_and_pd (state, signless), largest));

            // The saturator, clamped as saturate() clamps: a NaN takes the low turning point.
            const __m128d v = _mm_min_pd (_mm_max_pd (w, low), high);
            const __m128d v2 = _mm_mul_pd (v, v), v3 = _mm_mul_pd (v2, v), v4 = _mm_mul_pd (v3, v), v5 = _mm_mul_pd (v4, v);
            __m128d out = _mm_add_pd (a[0], _mm_mul_pd (a[1], v));
            out = _mm_add_pd (out, _mm_mul_pd (a[2], v2));
            out = _mm_add_pd (out, _mm_mul_pd (a[3], v3));
            out = _mm_add_pd (out, _mm_mul_pd (a[4], v4));
            out = _mm_add_pd (out, _mm_mul_pd (a[5], v5));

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
