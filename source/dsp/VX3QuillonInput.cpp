// The input conditioned for the circuit: the dry path kept for the crossfade, the circuit's
// level, silence for samples that are not finite, and the interpolation to L times the rate.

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

template <int L, typename Sample>
void VX3QuillonDsp::interpolateChunk (int count, const Sample* const* inputs, bool sideChainHeard) noexcept
{
    const int n = numProcessedChannels();

    // The dry path keeps the input as it is, for the Power crossfade 32 samples later; the
    // circuit hears it scaled, and silence for a sample that is not finite.
    for (int c = 0; c < n; ++c)
        std::copy_n (inputs[c], count, dryLine.chunk (c));

    for (int s = 0; s < numInputChannels; ++s)
    {
        double* const host = oversampler.hostInput (s);

        if (s < n)
            toCircuitLevel (dryLine.chunk (s), host, count);
        else
            toCircuitLevel (inputs[s], host, count);
    }

    // An unheard side-chain keeps its history only. The heard channels are interpolated
    // together, so the filter's coefficients are loaded once for all of them.
    int heard[maxInputChannels];
    int numHeard = 0;

    for (int s = 0; s < numInputChannels; ++s)
        if (s < n || sideChainHeard)
            heard[numHeard++] = s;

    oversampler.interpolate (count, heard, numHeard);
}

namespace
{
    /** Two input samples as doubles. */
    inline __m128d loadTwo (const double* in) noexcept   { return _mm_loadu_pd (in); }
    inline __m128d loadTwo (const float* in) noexcept
    {
        // Eight bytes through the integer load, whose type may alias the floats.
        return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in))));
    }
} // namespace

template <typename Sample>
void VX3QuillonDsp::toCircuitLevel (const Sample* in, double* out, int count) noexcept
{
    // Input samples that are not finite would poison the feedback loop for good: the circuit
    // hears silence instead. Two samples to a register, the test a mask rather than a branch
    // (left to itself the compiler branches on every sample).
    const __m128d scale = _mm_set1_pd (internalScale);
    int i = 0;

    for (; i + 2 <= count; i += 2)
    {
        const __m128d x = loadTwo (in + i);
        _mm_storeu_pd (out + i, _mm_and_pd (_mm_mul_pd (x, scale), DSP::finiteLanes (x)));
    }

    for (; i < count; ++i)
    {
        const double x = (double) in[i];
        out[i] = std::abs (x) <= std::numeric_limits<double>::max() ? x * internalScale : 0.0;
    }
}

template void VX3QuillonDsp::interpolateChunk<1, float> (int, const float* const*, bool) noexcept;
template void VX3QuillonDsp::interpolateChunk<1, double> (int, const double* const*, bool) noexcept;
template void VX3QuillonDsp::interpolateChunk<2, float> (int, const float* const*, bool) noexcept;
template void VX3QuillonDsp::interpolateChunk<2, double> (int, const double* const*, bool) noexcept;
template void VX3QuillonDsp::interpolateChunk<4, float> (int, const float* const*, bool) noexcept;
template void VX3QuillonDsp::interpolateChunk<4, double> (int, const double* const*, bool) noexcept;

} // namespace TWK
