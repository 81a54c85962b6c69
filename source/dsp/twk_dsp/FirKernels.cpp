#include "FirKernels.h"

#include <emmintrin.h>
#include <immintrin.h>

namespace TWK::DSP
{

namespace
{
    constexpr int taps = 33;

    // Baseline SSE2. Several running sums each, combined at the end, so the adds do not wait
    // on one another: eight lanes for a dot product, even and odd taps apart for interpolation.
    template <int length>
    double dotProduct (const double* coeffs, const double* window) noexcept
    {
        constexpr int body = length - length % 8;
        __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();

        for (int k = 0; k < body; k += 8)
        {
            a0 = _mm_add_pd (a0, _mm_mul_pd (_mm_loadu_pd (coeffs + k), _mm_loadu_pd (window + k)));
            a1 = _mm_add_pd (a1, _mm_mul_pd (_mm_loadu_pd (coeffs + k + 2), _mm_loadu_pd (window + k + 2)));
            a2 = _mm_add_pd (a2, _mm_mul_pd (_mm_loadu_pd (coeffs + k + 4), _mm_loadu_pd (window + k + 4)));
            a3 = _mm_add_pd (a3, _mm_mul_pd (_mm_loadu_pd (coeffs + k + 6), _mm_loadu_pd (window + k + 6)));
        }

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

            for (; k + 2 <= taps; k += 2)
            {
                const __m128d x0 = _mm_set1_pd (window[k]), x1 = _mm_set1_pd (window[k + 1]);
                lowEven = _mm_add_pd (lowEven, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k), x0));
                highEven = _mm_add_pd (highEven, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k + 2), x0));
                lowOdd = _mm_add_pd (lowOdd, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k + 4), x1));
                highOdd = _mm_add_pd (highOdd, _mm_mul_pd (_mm_loadu_pd (coeffs + 4 * k + 6), x1));
            }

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

    template <int L>
    void interpolateBaseline (const double* coeffs, const double* window, double* out) noexcept
    {
        interpolatePhases<L> (coeffs, window, out);
    }

    template <int L>
    double decimateBaseline (const double* coeffs, const double* window) noexcept
    {
        return dotProduct<32 * L + 1> (coeffs, window);
    }

    // AVX2 with fused multiply-adds: four doubles a lane group, and the product is rounded
    // once inside each multiply-add instead of twice. Built for these functions only, so the
    // rest of the engine stays baseline x86-64 and they run only where the processor has them.
    template <int length>
    __attribute__ ((target ("avx2,fma"))) double dotProductAvx2 (const double* coeffs, const double* window) noexcept
    {
        constexpr int body = length - length % 16;
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(), a3 = _mm256_setzero_pd();

        for (int k = 0; k < body; k += 16)
        {
            a0 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + k), _mm256_loadu_pd (window + k), a0);
            a1 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + k + 4), _mm256_loadu_pd (window + k + 4), a1);
            a2 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + k + 8), _mm256_loadu_pd (window + k + 8), a2);
            a3 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + k + 12), _mm256_loadu_pd (window + k + 12), a3);
        }

        int k = body;

        for (; k + 4 <= length; k += 4)
            a0 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + k), _mm256_loadu_pd (window + k), a0);

        const __m256d quads = _mm256_add_pd (_mm256_add_pd (a0, a2), _mm256_add_pd (a1, a3));
        const __m128d pairs = _mm_add_pd (_mm256_castpd256_pd128 (quads), _mm256_extractf128_pd (quads, 1));
        double sum = _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));

        for (; k < length; ++k)
            sum += coeffs[k] * window[k];

        return sum;
    }

    template <int L>
    __attribute__ ((target ("avx2,fma"))) void interpolateAvx2 (const double* coeffs, const double* window, double* out) noexcept
    {
        if constexpr (L == 1)
        {
            out[0] = dotProductAvx2<taps> (coeffs, window);
        }
        else if constexpr (L == 2)
        {
            // Two taps' two phases per register, even and odd tap pairs in separate sums.
            __m256d even = _mm256_setzero_pd(), odd = _mm256_setzero_pd();
            int k = 0;

            for (; k + 4 <= taps; k += 4)
            {
                const __m256d x0 = _mm256_set_pd (window[k + 1], window[k + 1], window[k], window[k]);
                const __m256d x1 = _mm256_set_pd (window[k + 3], window[k + 3], window[k + 2], window[k + 2]);
                even = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + 2 * k), x0, even);
                odd = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + 2 * k + 4), x1, odd);
            }

            const __m256d both = _mm256_add_pd (even, odd);
            __m128d sum = _mm_add_pd (_mm256_castpd256_pd128 (both), _mm256_extractf128_pd (both, 1));

            for (; k < taps; ++k)
                sum = _mm_fmadd_pd (_mm_loadu_pd (coeffs + 2 * k), _mm_set1_pd (window[k]), sum);

            _mm_storeu_pd (out, sum);
        }
        else
        {
            // All four phases of a tap in one register; four taps in flight at once.
            __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd(), s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
            int k = 0;

            for (; k + 4 <= taps; k += 4)
            {
                s0 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + 4 * k), _mm256_broadcast_sd (window + k), s0);
                s1 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + 4 * k + 4), _mm256_broadcast_sd (window + k + 1), s1);
                s2 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + 4 * k + 8), _mm256_broadcast_sd (window + k + 2), s2);
                s3 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + 4 * k + 12), _mm256_broadcast_sd (window + k + 3), s3);
            }

            for (; k < taps; ++k)
                s0 = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + 4 * k), _mm256_broadcast_sd (window + k), s0);

            _mm256_storeu_pd (out, _mm256_add_pd (_mm256_add_pd (s0, s2), _mm256_add_pd (s1, s3)));
        }
    }

    template <int L>
    double decimateAvx2 (const double* coeffs, const double* window) noexcept
    {
        return dotProductAvx2<32 * L + 1> (coeffs, window);
    }

    template <int L>
    FirKernels kernelsFor (bool avx2) noexcept
    {
        FirKernels k;

        if (avx2)
        {
            k.interpolate = interpolateAvx2<L>;
            k.decimate = decimateAvx2<L>;
            k.path = FirKernels::Path::avx2;
        }
        else
        {
            k.interpolate = interpolateBaseline<L>;
            k.decimate = decimateBaseline<L>;
        }

        return k;
    }
} // namespace

bool FirKernels::hasAvx2() noexcept
{
    // An engine may be built by a static initialiser, before the compiler's own start-up code
    // has asked the processor what it has: ask first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

FirKernels FirKernels::select (int oversamplingFactor, bool baselineOnly) noexcept
{
    const bool avx2 = ! baselineOnly && hasAvx2();

    switch (oversamplingFactor)
    {
        case 4:  return kernelsFor<4> (avx2);
        case 2:  return kernelsFor<2> (avx2);
        default: return kernelsFor<1> (avx2);
    }
}

} // namespace TWK::DSP
