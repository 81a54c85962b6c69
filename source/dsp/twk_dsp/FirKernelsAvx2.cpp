// The resamplers' kernels on AVX2 with fused multiply-adds: four doubles a register, and the
// product rounded once inside each multiply-add instead of twice. Only these functions are
// built for AVX2, so the rest of the engine stays baseline x86-64; they run only where the
// processor has it.

#include "FirKernelSets.h"
#include "SimdPortability.h"

#include <algorithm>

namespace TWK::DSP::FirKernelSets
{

namespace
{
    template <int length>
    TWK_TARGET_AVX2_FMA double dotProductAvx2 (const double* coeffs, const double* window) noexcept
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
    TWK_TARGET_AVX2_FMA void interpolateAvx2 (const double* coeffs, const double* window, double* out) noexcept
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

    /** Four phases of up to four channels: each coefficient load serves every channel, so the
        loads, which limit a single channel's kernel, are shared. Even and odd taps apart. */
    template <int numChannels>
    TWK_TARGET_AVX2_FMA void interpolateFourPhasesAvx2 (const double* coeffs, const double* const* windows, double* const* out) noexcept
    {
        __m256d even[numChannels], odd[numChannels];

        for (int c = 0; c < numChannels; ++c)
            even[c] = odd[c] = _mm256_setzero_pd();

        int k = 0;

        for (; k + 2 <= taps; k += 2)
        {
            const __m256d c0 = _mm256_loadu_pd (coeffs + 4 * k), c1 = _mm256_loadu_pd (coeffs + 4 * k + 4);

            for (int c = 0; c < numChannels; ++c)
            {
                even[c] = _mm256_fmadd_pd (c0, _mm256_broadcast_sd (windows[c] + k), even[c]);
                odd[c] = _mm256_fmadd_pd (c1, _mm256_broadcast_sd (windows[c] + k + 1), odd[c]);
            }
        }

        for (; k < taps; ++k)
        {
            const __m256d c0 = _mm256_loadu_pd (coeffs + 4 * k);

            for (int c = 0; c < numChannels; ++c)
                even[c] = _mm256_fmadd_pd (c0, _mm256_broadcast_sd (windows[c] + k), even[c]);
        }

        for (int c = 0; c < numChannels; ++c)
            _mm256_storeu_pd (out[c], _mm256_add_pd (even[c], odd[c]));
    }

    template <int L>
    void interpolateChannelsAvx2 (const double* coeffs, const double* const* windows, int numChannels, double* const* out) noexcept
    {
        if constexpr (L == 4)
        {
            for (int first = 0; first < numChannels; first += 4)
            {
                switch (std::min (4, numChannels - first))
                {
                    case 4:  interpolateFourPhasesAvx2<4> (coeffs, windows + first, out + first); break;
                    case 3:  interpolateFourPhasesAvx2<3> (coeffs, windows + first, out + first); break;
                    case 2:  interpolateFourPhasesAvx2<2> (coeffs, windows + first, out + first); break;
                    default: interpolateFourPhasesAvx2<1> (coeffs, windows + first, out + first); break;
                }
            }
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                interpolateAvx2<L> (coeffs, windows[c], out[c]);
        }
    }

    /** Dot products of one coefficient set with the windows of up to two channels. */
    template <int length, int numChannels>
    TWK_TARGET_AVX2_FMA void dotProductsAvx2 (const double* coeffs, const double* const* windows, double* sums) noexcept
    {
        constexpr int body = length - length % 16;
        __m256d a[numChannels][4];

        for (int c = 0; c < numChannels; ++c)
            a[c][0] = a[c][1] = a[c][2] = a[c][3] = _mm256_setzero_pd();

        for (int k = 0; k < body; k += 16)
        {
            const __m256d c0 = _mm256_loadu_pd (coeffs + k), c1 = _mm256_loadu_pd (coeffs + k + 4);
            const __m256d c2 = _mm256_loadu_pd (coeffs + k + 8), c3 = _mm256_loadu_pd (coeffs + k + 12);

            for (int c = 0; c < numChannels; ++c)
            {
                a[c][0] = _mm256_fmadd_pd (c0, _mm256_loadu_pd (windows[c] + k), a[c][0]);
                a[c][1] = _mm256_fmadd_pd (c1, _mm256_loadu_pd (windows[c] + k + 4), a[c][1]);
                a[c][2] = _mm256_fmadd_pd (c2, _mm256_loadu_pd (windows[c] + k + 8), a[c][2]);
                a[c][3] = _mm256_fmadd_pd (c3, _mm256_loadu_pd (windows[c] + k + 12), a[c][3]);
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            int k = body;

            for (; k + 4 <= length; k += 4)
                a[c][0] = _mm256_fmadd_pd (_mm256_loadu_pd (coeffs + k), _mm256_loadu_pd (windows[c] + k), a[c][0]);

            const __m256d quads = _mm256_add_pd (_mm256_add_pd (a[c][0], a[c][2]), _mm256_add_pd (a[c][1], a[c][3]));
            const __m128d pairs = _mm_add_pd (_mm256_castpd256_pd128 (quads), _mm256_extractf128_pd (quads, 1));
            double sum = _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));

            for (; k < length; ++k)
                sum += coeffs[k] * windows[c][k];

            sums[c] = sum;
        }
    }

    template <int L>
    void decimateChannelsAvx2 (const double* coeffs, const double* const* windows, int numChannels, double* sums) noexcept
    {
        constexpr int length = ResamplingFilters::decimationTapsFor (L);
        int c = 0;

        for (; c + 2 <= numChannels; c += 2)
            dotProductsAvx2<length, 2> (coeffs, windows + c, sums + c);

        if (c < numChannels)
            dotProductsAvx2<length, 1> (coeffs, windows + c, sums + c);
    }

    /** A block of host samples' L phases for up to two channels, turned around: each register
        holds one phase of four consecutive samples, so a window value is read once as part of
        a vector and each coefficient, broadcast, serves both channels and four samples. At 4x
        a block is four samples, at 2x eight and at 1x sixteen (more registers a phase, for
        enough sums in flight). Half the loads of the per-sample kernels, which loads limit. */
    template <int L, int numChannels>
    TWK_TARGET_AVX2_FMA void interpolateBlockAvx2 (const double* coeffs, const double* const* inputs, int i, double* const* out) noexcept
    {
        static_assert (L == 1 || L == 2 || L == 4);
        constexpr int quads = 4 / L;   // registers of four samples per phase
        __m256d sums[numChannels][L][quads];

        for (int c = 0; c < numChannels; ++c)
            for (int p = 0; p < L; ++p)
                for (int q = 0; q < quads; ++q)
                    sums[c][p][q] = _mm256_setzero_pd();

        for (int k = 0; k < taps; ++k)
        {
            __m256d x[numChannels][quads];

            for (int c = 0; c < numChannels; ++c)
                for (int q = 0; q < quads; ++q)
                    x[c][q] = _mm256_loadu_pd (inputs[c] + i - (taps - 1) + k + 4 * q);

            for (int p = 0; p < L; ++p)
            {
                const __m256d coeff = _mm256_broadcast_sd (coeffs + L * k + p);

                for (int c = 0; c < numChannels; ++c)
                    for (int q = 0; q < quads; ++q)
                        sums[c][p][q] = _mm256_fmadd_pd (coeff, x[c][q], sums[c][p][q]);
            }
        }

        // Back to sample-major: each sample's L phases side by side.
        for (int c = 0; c < numChannels; ++c)
        {
            double* const o = out[c] + L * i;

            if constexpr (L == 4)
            {
                const __m256d t0 = _mm256_unpacklo_pd (sums[c][0][0], sums[c][1][0]), t1 = _mm256_unpackhi_pd (sums[c][0][0], sums[c][1][0]);
                const __m256d t2 = _mm256_unpacklo_pd (sums[c][2][0], sums[c][3][0]), t3 = _mm256_unpackhi_pd (sums[c][2][0], sums[c][3][0]);
                _mm256_storeu_pd (o, _mm256_permute2f128_pd (t0, t2, 0x20));
                _mm256_storeu_pd (o + 4, _mm256_permute2f128_pd (t1, t3, 0x20));
                _mm256_storeu_pd (o + 8, _mm256_permute2f128_pd (t0, t2, 0x31));
                _mm256_storeu_pd (o + 12, _mm256_permute2f128_pd (t1, t3, 0x31));
            }
            else if constexpr (L == 1)
            {
                for (int q = 0; q < quads; ++q)
                    _mm256_storeu_pd (o + 4 * q, sums[c][0][q]);
            }
            else
            {
                for (int q = 0; q < quads; ++q)
                {
                    const __m256d even = _mm256_unpacklo_pd (sums[c][0][q], sums[c][1][q]), odd = _mm256_unpackhi_pd (sums[c][0][q], sums[c][1][q]);
                    _mm256_storeu_pd (o + 8 * q, _mm256_permute2f128_pd (even, odd, 0x20));
                    _mm256_storeu_pd (o + 8 * q + 4, _mm256_permute2f128_pd (even, odd, 0x31));
                }
            }
        }
    }

    /** Four consecutive decimated outputs of up to two channels. Output s's window starts
        L * s inputs along, so at 4x the windows lie whole registers apart, and at 2x (1x) two
        (four) runs of registers, half (a quarter of) a register apart, serve them all: each
        window register is read once and serves every output whose window it falls in, each
        with its own coefficient register. Fewer loads than one output at a time, which loads
        limit. */
    template <int L, int numChannels>
    TWK_TARGET_AVX2_FMA void decimateBlockAvx2 (const double* coeffs, const double* const* inputs, int i, double* const* out) noexcept
    {
        static_assert (L == 1 || L == 2 || L == 4);
        constexpr int length = ResamplingFilters::decimationTapsFor (L), vectors = (length - 1) / 4;
        static_assert (length == 4 * vectors + 1, "the last tap is added on its own");

        // Output s reads run (L * s) % 4 from register (L * s) / 4 on.
        constexpr int runs = 4 / L, lastShift = (3 * L) / 4;
        __m256d sums[numChannels][4];

        for (int c = 0; c < numChannels; ++c)
            for (int s = 0; s < 4; ++s)
                sums[c][s] = _mm256_setzero_pd();

        for (int j = 0; j < vectors + lastShift; ++j)
        {
            __m256d x[numChannels][runs];

            for (int c = 0; c < numChannels; ++c)
                for (int r = 0; r < runs; ++r)
                    x[c][r] = _mm256_loadu_pd (inputs[c] + L * i - length + 4 * j + L * r);

            for (int s = 0; s < 4; ++s)
            {
                const int m = j - (L * s) / 4, run = ((L * s) % 4) / L;

                if (m < 0 || m >= vectors)
                    continue;

                const __m256d coeff = _mm256_loadu_pd (coeffs + 4 * m);

                for (int c = 0; c < numChannels; ++c)
                    sums[c][s] = _mm256_fmadd_pd (coeff, x[c][run], sums[c][s]);
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            // Each register's four lanes added up, the four outputs side by side.
            const __m256d t0 = _mm256_hadd_pd (sums[c][0], sums[c][1]), t1 = _mm256_hadd_pd (sums[c][2], sums[c][3]);
            const __m256d totals = _mm256_add_pd (_mm256_permute2f128_pd (t0, t1, 0x20), _mm256_permute2f128_pd (t0, t1, 0x31));
            alignas (32) double total[4];
            _mm256_store_pd (total, totals);

            for (int s = 0; s < 4; ++s)
                out[c][i + s] = total[s] + coeffs[length - 1] * inputs[c][L * (i + s) - 1];
        }
    }

    using BlockKernel = void (*) (const double*, const double* const*, int, double* const*) noexcept;
    using OneSampleKernel = void (*) (const double*, const double* const*, int, int, double* const*) noexcept;

    /** A block of host samples at a time, a pair of channels per pass, and the samples left
        over one at a time. Compiled for AVX2 as a whole, so the kernels inline into the loop. */
    template <int blockLength, BlockKernel pair, BlockKernel single, OneSampleKernel oneSample>
    TWK_TARGET_AVX2_FMA void blocksAvx2 (const double* coeffs, const double* const* inputs, int numChannels, int count,
                                         double* const* out) noexcept
    {
        int i = 0;

        for (; i + blockLength <= count; i += blockLength)
        {
            int c = 0;

            for (; c + 2 <= numChannels; c += 2)
                pair (coeffs, inputs + c, i, out + c);

            if (c < numChannels)
                single (coeffs, inputs + c, i, out + c);
        }

        for (; i < count; ++i)
            oneSample (coeffs, inputs, numChannels, i, out);
    }

    template <int L>
    FirKernels kernelsFor() noexcept
    {
        FirKernels k;
        k.interpolateChunk = blocksAvx2<16 / L, interpolateBlockAvx2<L, 2>, interpolateBlockAvx2<L, 1>, interpolateSample<L, interpolateChannelsAvx2<L>>>;
        k.decimateChunk = blocksAvx2<4, decimateBlockAvx2<L, 2>, decimateBlockAvx2<L, 1>, decimateSample<L, decimateChannelsAvx2<L>>>;
        k.path = FirKernels::Path::avx2;
        return k;
    }
} // namespace

FirKernels avx2 (int oversamplingFactor) noexcept
{
    return forFactor (oversamplingFactor, kernelsFor<4>, kernelsFor<2>, kernelsFor<1>);
}

} // namespace TWK::DSP::FirKernelSets
