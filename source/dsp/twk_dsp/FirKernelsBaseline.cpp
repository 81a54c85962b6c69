// The resamplers' kernels on baseline x86-64: SSE2, two doubles a register, which every such
// processor has.

#include "FirKernelSets.h"
#include "SimdPortability.h"

namespace TWK::DSP::FirKernelSets
{

namespace
{
    using InterpolateChannels = void (*) (const double* coeffs, const double* const* windows, int numChannels, double* const* out) noexcept;
    using DecimateChannels = void (*) (const double* coeffs, const double* const* windows, int numChannels, double* sums) noexcept;

    // A chunk at a time: host sample i's windows start i inputs (interpolation) or i * L inputs
    // (decimation) along.
    template <int L, InterpolateChannels interpolateChannels>
    inline void interpolateSample (const double* coeffs, const double* const* inputs, int numChannels, int i, double* const* out) noexcept
    {
        // The arrays hold maxChannels pointers and nothing here checks the count, so numChannels
        // must not exceed that.
        const double* windows[FirKernels::maxChannels];
        double* phases[FirKernels::maxChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            // The window ends at input i itself and reaches back taps - 1 = 32 values, so for i =
            // 0 it reads inputs[c][-32] to inputs[c][0]. The caller has to keep that much history
            // in front of the chunk.
            windows[c] = inputs[c] + i - (taps - 1);
            phases[c] = out[c] + i * L;
        }

        interpolateChannels (coeffs, windows, numChannels, phases);
    }

    template <int L, DecimateChannels decimateChannels>
    inline void decimateSample (const double* coeffs, const double* const* inputs, int numChannels, int i, double* const* out) noexcept
    {
        // 32 * L + 1 taps: 129 at 4x, 65 at 2x and 33 at 1x.
        constexpr int length = ResamplingFilters::decimationTapsFor (L);
        const double* windows[FirKernels::maxChannels];
        double sums[FirKernels::maxChannels];

        // The window ends just before value i * L. At 4x, output 0 reads values -129 to -1 and
        // output 1 reads -125 to 3, so a full filter length of history must lie in front of the
        // chunk.
        for (int c = 0; c < numChannels; ++c)
            windows[c] = inputs[c] + i * L - length;

        // sums starts out uninitialised; the kernel has to write the first numChannels entries,
        // which are the ones read below.
        decimateChannels (coeffs, windows, numChannels, sums);

        for (int c = 0; c < numChannels; ++c)
            out[c][i] = sums[c];
    }

    // Baseline SSE2. Several running sums each, combined at the end, so the adds do not wait
    // on one another: eight lanes for a dot product, even and odd taps apart for interpolation.
    template <int length>
    double dotProduct (const double* coeffs, const double* window) noexcept
    {
        // The part that fills whole rounds of eight. Each length used here is one more than a
        // multiple of 32, so exactly one tap is left: 33 gives a body of 32, 129 a body of 128.
        constexpr int body = length - length % 8;
        __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();

        for (int k = 0; k < body; k += 8)
        {
            // A window can start at any sample, so its address need not be a multiple of 16 bytes;
            // an aligned load could fault.
            a0 = _mm_add_pd (a0, _mm_mul_pd (_mm_loadu_pd (coeffs + k), _mm_loadu_pd (window + k)));
            a1 = _mm_add_pd (a1, _mm_mul_pd (_mm_loadu_pd (coeffs + k + 2), _mm_loadu_pd (window + k + 2)));
            a2 = _mm_add_pd (a2, _mm_mul_pd (_mm_loadu_pd (coeffs + k + 4), _mm_loadu_pd (window + k + 4)));
            a3 = _mm_add_pd (a3, _mm_mul_pd (_mm_loadu_pd (coeffs + k + 6), _mm_loadu_pd (window + k + 6)));
        }

        // The order of these additions settles the rounding, so regrouping them can change the
        // last bits of the result.
        const __m128d pairs = _mm_add_pd (_mm_add_pd (a0, a2), _mm_add_pd (a1, a3));
        double sum = _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));

        for (int k = body; k < length; ++k)
            sum += coeffs[k] * window[k];

        return sum;
    }

    /** out[p] = sum over k of coeffs[k * L + p] * window[k], for the L phases of one input sample. */
    template <int L>
    void interpolatePhases (const double* coeffs, const double* window, double* out) noexcept
    {
        // The last branch below takes L to be 4 without testing it, so any other factor has to be
        // stopped here.
        static_assert (L == 1 || L == 2 || L == 4, "the resamplers run at 1, 2 or 4 times the host rate");

        if constexpr (L == 1)
        {
            out[0] = dotProduct<taps> (coeffs, window);
        }
        else if constexpr (L == 2)
        {
            // Four sums over the taps, k modulo 4, each holding both phases.
            __m128d s[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
            int k = 0;

            // With 33 taps this runs eight rounds, k = 0 to 28, and leaves tap 32 to the loop
            // after it. The two phases of a tap lie side by side in coeffs, so one load fetches
            // both and the window value is copied into both lanes.
            for (; k + 4 <= taps; k += 4)
                for (int j = 0; j < 4; ++j)
                    s[j] = _mm_add_pd (s[j], _mm_mul_pd (_mm_loadu_pd (coeffs + 2 * (k + j)), _mm_set1_pd (window[k + j])));

            for (; k < taps; ++k)
                s[0] = _mm_add_pd (s[0], _mm_mul_pd (_mm_loadu_pd (coeffs + 2 * k), _mm_set1_pd (window[k])));

            _mm_storeu_pd (out, _mm_add_pd (_mm_add_pd (s[0], s[2]), _mm_add_pd (s[1], s[3])));
        }
        else
        {
            // Phases 0-1 and 2-3 in one register each, even and odd taps apart.
            __m128d lowEven = _mm_setzero_pd(), highEven = _mm_setzero_pd();
            __m128d lowOdd = _mm_setzero_pd(), highOdd = _mm_setzero_pd();
            int k = 0;

            // Sixteen rounds cover taps 0 to 31. Tap k + 1 has its four phases at coeffs + 4 * k +
            // 4, hence the offsets 4 and 6 for the odd sums.
            for (; k + 2 <= taps; k += 2)
            {
                const __m128d x0 = _mm_set1_pd (window[k]), x1 = _mm_set1_pd (window[k + 1]);
                lowEven = _mm_add_pd (lowEven, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k), x0));
                highEven = _mm_add_pd (highEven, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k + 2), x0));
                lowOdd = _mm_add_pd (lowOdd, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k + 4), x1));
                highOdd = _mm_add_pd (highOdd, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k + 6), x1));
            }

            // The tap left over is number 32, an even one, so it joins the even sums.
            for (; k < taps; ++k)
            {
                const __m128d x = _mm_set1_pd (window[k]);
                lowEven = _mm_add_pd (lowEven, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k), x));
                highEven = _mm_add_pd (highEven, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k + 2), x));
            }

            _mm_storeu_pd (out, _mm_add_pd (lowEven, lowOdd));
            _mm_storeu_pd (out + 2, _mm_add_pd (highEven, highOdd));
        }
    }

    // The channels are independent and go one after another, each with a full dot product; no tap
    // load is shared between them.
    template <int L>
    void decimateChannelsBaseline (const double* coeffs, const double* const* windows, int numChannels, double* sums) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            sums[c] = dotProduct<ResamplingFilters::decimationTapsFor (L)> (coeffs, windows[c]);
    }

    template <int L>
    void interpolateChannelsBaseline (const double* coeffs, const double* const* windows, int numChannels, double* const* out) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            interpolatePhases<L> (coeffs, windows[c], out[c]);
    }

    // Reads inputs[c][-32] to inputs[c][count - 1] and writes count * L values per channel, the L
    // phases of each input next to one another.
    template <int L>
    void interpolateChunkBaseline (const double* coeffs, const double* const* inputs, int numChannels, int count, double* const* out) noexcept
    {
        for (int i = 0; i < count; ++i)
            interpolateSample<L, interpolateChannelsBaseline<L>> (coeffs, inputs, numChannels, i, out);
    }

    // Writes count values per channel, one for every L inputs.
    template <int L>
    void decimateChunkBaseline (const double* coeffs, const double* const* inputs, int numChannels, int count, double* const* out) noexcept
    {
        for (int i = 0; i < count; ++i)
            decimateSample<L, decimateChannelsBaseline<L>> (coeffs, inputs, numChannels, i, out);
    }

    // The layout and the kernels belong together: these kernels read coeffs[k * L + p] for every
    // tap, so they need the plain window order and would give wrong sums on a folded layout.
    template <int L>
    FirKernels kernelsFor() noexcept
    {
        FirKernels k;
        k.layOutTaps = layOutInWindowOrder;
        k.interpolateChunk = interpolateChunkBaseline<L>;
        k.decimateChunk = decimateChunkBaseline<L>;
        k.path = FirKernels::Path::baseline;
        return k;
    }
} // namespace

FirKernels baseline (int oversamplingFactor) noexcept
{
    // The kernel sets go in descending order of factor, 4, 2, 1; swapping two would still compile,
    // as their types are the same.
    return forFactor (oversamplingFactor, kernelsFor<4>, kernelsFor<2>, kernelsFor<1>);
}

} // namespace TWK::DSP::FirKernelSets
