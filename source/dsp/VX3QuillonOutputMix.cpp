// The output mix: decimation back to the host rate, the DC blocker and the Power crossfade
// with the dry signal.

#include "VX3QuillonDsp.h"
#include "twk_dsp/SimdPortability.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TWK
{

namespace
{
    using namespace DSP::Circuit;
    using Smoothing = DSP::ParameterSmoothing;
} // namespace

inline double VX3QuillonDsp::powerCrossfade (double wet, double dry, double power) const noexcept
{
    // Fully off, the input passes as it is, bit for bit (a negative zero or a NaN included).
    if (power == 0.0)
        return dry;

    if (std::isfinite (dry))
        return (wet - dry) * power + dry;

    // A non-finite input sample would poison the mix. Switched on, the dry side contributes
    // nothing (fully on, the output is the wet signal alone); switched off, the input passes
    // as it is, as it does in bypass.
    return powerOn.load (std::memory_order_relaxed) ? wet * power : dry;
}

template <typename Sample>
void VX3QuillonDsp::decimateChunk (int count, Sample* const* outputs) noexcept
{
    const int n = numProcessedChannels();

    double* wet[maxProcessedChannels] {};

    for (int c = 0; c < n; ++c)
        wet[c] = wetChunk[(size_t) c].data();

    oversampler.decimate (count, wet);

    // Channels two at a time, one to a lane: the DC blocker's recursions overlap, and each
    // sample's division and crossfade are one instruction for both.
    int c = 0;

    for (; c + 2 <= n; c += 2)
        finishPair (c, count, outputs);

    for (; c < n; ++c)
        finishChannel (c, count, outputs);

    dryLine.advance (count, n);
}

namespace
{
    /** A pair of output samples, one from each lane, in the host's sample type. */
    inline void storePair (__m128d pair, double* first, double* second) noexcept
    {
        _mm_store_sd (first, pair);
        _mm_storeh_pd (second, pair);
    }

    inline void storePair (__m128d pair, float* first, float* second) noexcept
    {
        const __m128 rounded = _mm_cvtpd_ps (pair);
        *first = _mm_cvtss_f32 (rounded);
        *second = _mm_cvtss_f32 (_mm_shuffle_ps (rounded, rounded, 1));
    }
} // namespace

template <typename Sample>
void VX3QuillonDsp::finishPair (int first, int count, Sample* const* outputs) noexcept
{
    // DC blocker and the Power crossfade, with the input of 32 samples ago: the same operations
    // as finishChannel, lane by lane, so the same values to the bit.
    const double* const wet0 = wetChunk[(size_t) first].data();
    const double* const wet1 = wetChunk[(size_t) first + 1].data();
    const double* const dry0 = dryLine.chunk (first) - fixedLatency;
    const double* const dry1 = dryLine.chunk (first + 1) - fixedLatency;
    Sample* const out0 = outputs[first];
    Sample* const out1 = outputs[first + 1];

    const __m128d scale = _mm_set1_pd (internalScale);
    const __m128d b0 = _mm_set1_pd (dcBlock.b0), b1 = _mm_set1_pd (dcBlock.b1), a1 = _mm_set1_pd (dcBlock.a1);
    __m128d state = _mm_set_pd (dcBlockState[(size_t) first + 1], dcBlockState[(size_t) first]);

    for (int i = 0; i < count; ++i)
    {
        const __m128d x = _mm_div_pd (_mm_set_pd (wet1[i], wet0[i]), scale);
        const __m128d h = _mm_add_pd (_mm_mul_pd (b0, x), state);
        state = _mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, h));

        const __m128d dry = _mm_set_pd (dry1[i], dry0[i]);
        const double power = controls.power[(size_t) i];
        __m128d mixed = dry;

        if (power != 0.0)
        {
            if (_mm_movemask_pd (DSP::finiteLanes (dry)) == 3)
                mixed = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (h, dry), _mm_set1_pd (power)), dry);
            else   // rare: a non-finite input sample, which powerCrossfade handles
                mixed = _mm_set_pd (powerCrossfade (_mm_cvtsd_f64 (_mm_unpackhi_pd (h, h)), dry1[i], power),
                                    powerCrossfade (_mm_cvtsd_f64 (h), dry0[i], power));
        }

        storePair (mixed, out0 + i, out1 + i);
    }

    storePair (state, &dcBlockState[(size_t) first], &dcBlockState[(size_t) first + 1]);
}

template <typename Sample>
void VX3QuillonDsp::finishChannel (int channel, int count, Sample* const* outputs) noexcept
{
    // DC blocker and the Power crossfade, with the input of 32 samples ago.
    const double* const dry = dryLine.chunk (channel) - fixedLatency;
    const double* const wet = wetChunk[(size_t) channel].data();
    double state = dcBlockState[(size_t) channel];

    for (int i = 0; i < count; ++i)
    {
        const double x = wet[i] / internalScale;
        const double h = dcBlock.b0 * x + state;
        state = dcBlock.b1 * x - dcBlock.a1 * h;

        outputs[channel][i] = (Sample) powerCrossfade (h, dry[i], controls.power[(size_t) i]);
    }

    dcBlockState[(size_t) channel] = state;
}

template void VX3QuillonDsp::decimateChunk<float> (int, float* const*) noexcept;
template void VX3QuillonDsp::decimateChunk<double> (int, double* const*) noexcept;

} // namespace TWK
