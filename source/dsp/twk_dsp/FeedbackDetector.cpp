// The detector's pass before the loop: what it makes of each step's input, for the whole chunk.

#include "FeedbackCircuit.h"
#include "FeedbackCharge.h"
#include "SimdPortability.h"

namespace TWK::DSP
{

using namespace Circuit;
using namespace FeedbackCharge;

template <int L>
void FeedbackCircuit::detectorSlopes (int count, int n, const double* const* inputs, const double* const* keys,
                                      bool keysHeard, const ChunkControls& controls) noexcept
{
    // The detector hears the VCA output of the previous step, e = x * gain, and the charging
    // argument is linear in e on either side of the rectifier's knee. With the gain positive,
    // the side is the sign of x: so the argument is base - gain * slope, where slope needs
    // nothing from the feedback and is worked out here for the whole chunk before the loop.
    int done = 0;

    if (wideSlopes)
        done = detectorSlopesAvx<L> (count, n, inputs, keys, keysHeard, controls);

    // Two steps at a time where L is even, on baseline SSE2; and the host samples the AVX
    // pass leaves over.
    const __m128d scale = _mm_set1_pd (slopeScale), knee = _mm_set1_pd (rectifierSlope), zero = _mm_setzero_pd();

    for (int c = 0; c < n; ++c)
    {
        const double* const x = inputs[c];
        const double* const key = keys[c];
        double* const slope = slopes.data() + (size_t) c * maxSteps;

        for (int i = done; i < count; ++i)
        {
            const __m128d extSc = _mm_set1_pd (controls.extSc[(size_t) i]);

            for (int p = i * L; p < i * L + L; p += 2)
            {
                // One step at 1x, where L is odd; two otherwise.
                __m128d heard = L == 1 ? _mm_load_sd (x + p) : _mm_loadu_pd (x + p);

                if (keysHeard)
                    heard = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (L == 1 ? _mm_load_sd (key + p) : _mm_loadu_pd (key + p), heard), extSc), heard);

                const __m128d value = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (knee, _mm_max_pd (heard, zero)), heard), scale);

                if (L == 1)
                    _mm_store_sd (slope + p, value);
                else
                    _mm_storeu_pd (slope + p, value);
            }
        }
    }
}

template <int L>
TWK_TARGET_AVX2_FMA int FeedbackCircuit::detectorSlopesAvx (int count, int n, const double* const* inputs, const double* const* keys,
                                                            bool keysHeard, const ChunkControls& controls) noexcept
{
    // The same arithmetic four steps to a register, the same to the bit: 4 / L host samples at
    // a time, each lane with its own sample's Ext SC. Returns the host samples done.
    constexpr int samplesPerVector = 4 / L;
    const int done = count - count % samplesPerVector;
    const __m256d scale = _mm256_set1_pd (slopeScale), knee = _mm256_set1_pd (rectifierSlope), zero = _mm256_setzero_pd();
    const double* const extSc = controls.extSc.data();

    for (int c = 0; c < n; ++c)
    {
        const double* const x = inputs[c];
        const double* const key = keys[c];
        double* const slope = slopes.data() + (size_t) c * maxSteps;

        for (int i = 0; i < done; i += samplesPerVector)
        {
            const int p = i * L;
            __m256d heard = _mm256_loadu_pd (x + p);

            if (keysHeard)
            {
                __m256d weight;

                if constexpr (L == 4)
                    weight = _mm256_broadcast_sd (extSc + i);
                else if constexpr (L == 2)
                    weight = _mm256_set_m128d (_mm_set1_pd (extSc[i + 1]), _mm_set1_pd (extSc[i]));
                else
                    weight = _mm256_loadu_pd (extSc + i);

                heard = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_loadu_pd (key + p), heard), weight), heard);
            }

            _mm256_storeu_pd (slope + p, _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (knee, _mm256_max_pd (heard, zero)), heard), scale));
        }
    }

    return done;
}

template void FeedbackCircuit::detectorSlopes<1> (int, int, const double* const*, const double* const*, bool,
                                                  const ChunkControls&) noexcept;
template void FeedbackCircuit::detectorSlopes<2> (int, int, const double* const*, const double* const*, bool,
                                                  const ChunkControls&) noexcept;
template void FeedbackCircuit::detectorSlopes<4> (int, int, const double* const*, const double* const*, bool,
                                                  const ChunkControls&) noexcept;

} // namespace TWK::DSP
