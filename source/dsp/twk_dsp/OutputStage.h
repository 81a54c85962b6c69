#pragma once

#include "ChunkControls.h"
#include "SimdPortability.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace TWK::DSP
{

/** What follows the VCA at L times the host rate: the output stage (Limit chooses whether the
    VCA's gain applies, Output sets the stage's gain), its 31.2 kHz low-pass and the
    fifth-order saturator. Nothing here feeds back into the circuit: the feedback loop runs it
    step by step beside its own chain (step(), PairSteps), or it runs as a pass over a chunk
    once the loop has worked out the chunk's gains (run()).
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

    /** One step of one channel: the saturator's output for input x and VCA gain `gain`, with
        the channel's low-pass state, which it moves on. For a loop that runs the stage as each
        gain comes out, holding the states in registers meanwhile. */
    TWK_ALWAYS_INLINE double step (double x, double gain, double limit, double outputGain, double& state) const noexcept
    {
        const double y = ((gain * x - x) * limit + x) * outputGain;

        // The 31.2 kHz low-pass after the output stage. A state that overflowed (only an
        // overflowing input can do that) starts again from rest; the check is a branch the
        // processor predicts, off the recursion's path.
        const double w = lowpass.b0 * y + state;
        state = lowpass.b1 * y - lowpass.a1 * w;

        if (__builtin_expect (! (std::abs (state) <= std::numeric_limits<double>::max()), 0))
            state = 0.0;

        return saturate (w);
    }

    /** step() for a stereo pair, the two channels in the two lanes of one register: every
        operation the same as step(), so the result is the same to the bit. */
    struct PairSteps
    {
        explicit PairSteps (const OutputStage& stage) noexcept
            : b0 (_mm_set1_pd (stage.lowpass.b0)), b1 (_mm_set1_pd (stage.lowpass.b1)), a1 (_mm_set1_pd (stage.lowpass.a1)),
              low (_mm_set1_pd (stage.shaperLow)), high (_mm_set1_pd (stage.shaperHigh))
        {
            for (size_t k = 0; k < 6; ++k)
                a[k] = _mm_set1_pd (stage.shaperCoeffs[k]);
        }

        TWK_ALWAYS_INLINE __m128d step (__m128d x, __m128d gain, __m128d limit, __m128d outputGain, __m128d& state) const noexcept
        {
            const __m128d y = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (_mm_mul_pd (gain, x), x), limit), x), outputGain);

            const __m128d w = _mm_add_pd (_mm_mul_pd (b0, y), state);
            state = _mm_sub_pd (_mm_mul_pd (b1, y), _mm_mul_pd (a1, w));

            const __m128d finite = _mm_cmple_pd (_mm_and_pd (state, signless), largest);

            if (__builtin_expect (_mm_movemask_pd (finite) != 3, 0))
                state = _mm_and_pd (state, finite);

            // The saturator, clamped as saturate() clamps: a NaN takes the low turning point.
            const __m128d v = _mm_min_pd (_mm_max_pd (w, low), high);
            __m128d out = _mm_add_pd (_mm_mul_pd (a[5], v), a[4]);
            out = _mm_add_pd (_mm_mul_pd (out, v), a[3]);
            out = _mm_add_pd (_mm_mul_pd (out, v), a[2]);
            out = _mm_add_pd (_mm_mul_pd (out, v), a[1]);
            return _mm_add_pd (_mm_mul_pd (out, v), a[0]);
        }

        __m128d b0, b1, a1, low, high, a[6];
        const __m128d largest = _mm_set1_pd (std::numeric_limits<double>::max());
        const __m128d signless = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    };

    double getLowpassState (int channel) const noexcept           { return lowpassState[(size_t) channel]; }
    void setLowpassState (int channel, double state) noexcept     { lowpassState[(size_t) channel] = state; }

private:
    TWK_ALWAYS_INLINE double saturate (double w) const noexcept
    {
        // Clamped to the turning points, where the polynomial stops rising.
        w = w > shaperHigh ? shaperHigh : std::max (shaperLow, w);

        // Horner's rule: off the loop's chain its latency costs nothing, and it has the fewest
        // operations.
        const auto& a = shaperCoeffs;
        return ((((a[5] * w + a[4]) * w + a[3]) * w + a[2]) * w + a[1]) * w + a[0];
    }

    struct FirstOrder { double b0 = 0, b1 = 0, a1 = 0; };
    FirstOrder lowpass;
    std::array<double, maxChannels> lowpassState {};

    std::array<double, 6> shaperCoeffs {};
    double shaperLow = 0, shaperHigh = 0;
};

} // namespace TWK::DSP
