// The resamplers' kernels on AVX2 with fused multiply-adds: four doubles a register, and the
// product rounded once inside each multiply-add instead of twice. Only these functions are
// built for AVX2, so the rest of the engine stays baseline x86-64; they run only where the
// processor has it. Where it has AVX-512 too, the same kernels run with its 32 registers.

#include "FirKernelSets.h"
#include "SimdPortability.h"

#include <algorithm>

namespace TWK::DSP::FirKernelSets
{

namespace
{
    // Both filters are linear-phase. In the window order (FirKernelSets.h) that makes
    //   interpolation: phase 0 symmetric, T[j][0] = T[32 - j][0]; any other phase p the mirror
    //                  image of phase L - p, T[j][p] = T[33 - j][L - p] (T[0][p] = 0);
    //   decimation:    D[j] = D[N + 1 - j] for 2 <= j <= N - 1, and D[0] = D[1], N = 32L + 1.
    // The folded layout keeps one tap of each pair, and the kernels add the two window values
    // it weighs before multiplying. Phases p and L - p (1 and 3 at 4x) weigh the same pair of
    // values with their taps swapped, a * x + b * y and b * x + a * y: they come out of two
    // folded sums, ((a + b) / 2) * (x + y) and ((a - b) / 2) * (x - y), as their sum and
    // difference.
    constexpr int halfTaps = (taps - 1) / 2;   // 16 pairs; phase 0 has a centre tap besides

    template <int L>
    void layOutFolded (const ResamplingFilters& filters, FirKernels::Taps& out) noexcept
    {
        FirKernels::Taps window;
        layOutInWindowOrder (filters, window);
        const auto T = [&] (int j, int p) { return window.interpolation[(size_t) (j * L + p)]; };

        // Row j (0..16) of L taps: phase 0's tap j; at 2x phase 1's tap j; at 4x phase 2's tap
        // j, then the halved sum and difference of phase 1's taps j and 33 - j. Each tap is
        // written four times, a register's worth, so a multiply-add reads it straight from
        // memory and the kernel keeps its registers for its sums.
        double rows[halfTaps + 1][L] {};

        for (int j = 0; j <= halfTaps; ++j)
        {
            rows[j][0] = T (j, 0);

            if (j == 0)
                continue;

            if constexpr (L == 2)
                rows[j][1] = T (j, 1);

            if constexpr (L == 4)
            {
                rows[j][1] = T (j, 2);
                rows[j][2] = 0.5 * (T (j, 1) + T (taps - j, 1));
                rows[j][3] = 0.5 * (T (j, 1) - T (taps - j, 1));
            }
        }

        out.interpolation.fill (0.0);

        for (int j = 0; j <= halfTaps; ++j)
            for (int r = 0; r < L; ++r)
                std::fill_n (out.interpolation.data() + 4 * (j * L + r), 4, rows[j][r]);

        // Decimation: D[2 + m] weighs the pair (2 + m, N - 1 - m), m = 0 .. 16L - 1; the last
        // pair is the centre tap with itself, so it is halved. D[0] follows, for values 0 and 1.
        constexpr int length = ResamplingFilters::decimationTapsFor (L), pairs = 16 * L;
        out.decimation.fill (0.0);

        for (int m = 0; m < pairs; ++m)
            out.decimation[(size_t) m] = window.decimation[(size_t) (2 + m)];

        out.decimation[(size_t) (pairs - 1)] *= 0.5;
        out.decimation[(size_t) pairs] = window.decimation[0];
        static_assert (2 * pairs + 1 == length);
    }

    /** A block of host samples for up to two channels, turned around: each register holds
        four consecutive samples, so the window values of four samples are read as one vector,
        and each folded tap serves both channels. At 4x a block is four samples, at
        2x eight and at 1x sixteen, for enough sums in flight. */
    template <int L, int numChannels>
    TWK_TARGET_AVX2_FMA TWK_ALWAYS_INLINE void interpolateBlock (const double* folded, const double* const* inputs, int i, double* const* out) noexcept
    {
        static_assert (L == 1 || L == 2 || L == 4);
        constexpr int quads = 4 / L;

        // Window value j of the block's quad q (samples i + 4q .. i + 4q + 3) is at window[c] + j + 4q.
        const double* window[numChannels];

        for (int c = 0; c < numChannels; ++c)
            window[c] = inputs[c] + i - (taps - 1);

        __m256d phase0[numChannels][quads], middle[numChannels][quads], sums[numChannels][quads], differences[numChannels][quads];
        const __m256d centre = _mm256_load_pd (folded + 4 * halfTaps * L);

        for (int c = 0; c < numChannels; ++c)
            for (int q = 0; q < quads; ++q)
            {
                phase0[c][q] = _mm256_mul_pd (centre, _mm256_loadu_pd (window[c] + halfTaps + 4 * q));
                middle[c][q] = sums[c][q] = differences[c][q] = _mm256_setzero_pd();
            }

        // Pair j: phase 0 weighs values j - 1 and 33 - j with row j - 1's tap; the other
        // phases weigh values j and 33 - j with row j's.
        #pragma GCC unroll 16
        for (int j = 1; j <= halfTaps; ++j)
        {
            const __m256d tap0 = _mm256_load_pd (folded + 4 * (j - 1) * L);

            for (int c = 0; c < numChannels; ++c)
            {
                for (int q = 0; q < quads; ++q)
                {
                    const __m256d before = _mm256_loadu_pd (window[c] + j - 1 + 4 * q);
                    const __m256d low = _mm256_loadu_pd (window[c] + j + 4 * q), high = _mm256_loadu_pd (window[c] + taps - j + 4 * q);
                    phase0[c][q] = _mm256_fmadd_pd (tap0, _mm256_add_pd (before, high), phase0[c][q]);

                    if constexpr (L >= 2)
                        middle[c][q] = _mm256_fmadd_pd (_mm256_load_pd (folded + 4 * (j * L + 1)), _mm256_add_pd (low, high), middle[c][q]);

                    if constexpr (L == 4)
                    {
                        sums[c][q] = _mm256_fmadd_pd (_mm256_load_pd (folded + 4 * (j * L + 2)), _mm256_add_pd (low, high), sums[c][q]);
                        differences[c][q] = _mm256_fmadd_pd (_mm256_load_pd (folded + 4 * (j * L + 3)), _mm256_sub_pd (low, high), differences[c][q]);
                    }
                }
            }
        }

        // Back to sample-major: each sample's L phases side by side.
        for (int c = 0; c < numChannels; ++c)
        {
            double* const o = out[c] + L * i;

            if constexpr (L == 4)
            {
                const __m256d phase1 = _mm256_add_pd (sums[c][0], differences[c][0]);
                const __m256d phase3 = _mm256_sub_pd (sums[c][0], differences[c][0]);
                const __m256d t0 = _mm256_unpacklo_pd (phase0[c][0], phase1), t1 = _mm256_unpackhi_pd (phase0[c][0], phase1);
                const __m256d t2 = _mm256_unpacklo_pd (middle[c][0], phase3), t3 = _mm256_unpackhi_pd (middle[c][0], phase3);
                _mm256_storeu_pd (o, _mm256_permute2f128_pd (t0, t2, 0x20));
                _mm256_storeu_pd (o + 4, _mm256_permute2f128_pd (t1, t3, 0x20));
                _mm256_storeu_pd (o + 8, _mm256_permute2f128_pd (t0, t2, 0x31));
                _mm256_storeu_pd (o + 12, _mm256_permute2f128_pd (t1, t3, 0x31));
            }
            else if constexpr (L == 1)
            {
                for (int q = 0; q < quads; ++q)
                    _mm256_storeu_pd (o + 4 * q, phase0[c][q]);
            }
            else
            {
                for (int q = 0; q < quads; ++q)
                {
                    const __m256d even = _mm256_unpacklo_pd (phase0[c][q], middle[c][q]), odd = _mm256_unpackhi_pd (phase0[c][q], middle[c][q]);
                    _mm256_storeu_pd (o + 8 * q, _mm256_permute2f128_pd (even, odd, 0x20));
                    _mm256_storeu_pd (o + 8 * q + 4, _mm256_permute2f128_pd (even, odd, 0x31));
                }
            }
        }
    }

    /** One host sample's L phases, for the samples a chunk has left over after its blocks. */
    template <int L>
    void interpolateSampleFolded (const double* folded, const double* const* inputs, int numChannels, int i, double* const* out) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const double* const x = inputs[c] + i - (taps - 1);
            const auto tap = [folded] (int j, int r) { return folded[4 * (j * L + r)]; };
            double phase0 = tap (halfTaps, 0) * x[halfTaps], middle = 0.0, sum = 0.0, difference = 0.0;

            for (int j = 1; j <= halfTaps; ++j)
            {
                phase0 += tap (j - 1, 0) * (x[j - 1] + x[taps - j]);

                if constexpr (L >= 2)
                    middle += tap (j, 1) * (x[j] + x[taps - j]);

                if constexpr (L == 4)
                {
                    sum += tap (j, 2) * (x[j] + x[taps - j]);
                    difference += tap (j, 3) * (x[j] - x[taps - j]);
                }
            }

            double* const o = out[c] + L * i;
            o[0] = phase0;

            if constexpr (L == 2)
                o[1] = middle;

            if constexpr (L == 4)
            {
                o[1] = sum + difference;
                o[2] = middle;
                o[3] = sum - difference;
            }
        }
    }

    /** Four consecutive decimated outputs of up to two channels. Output s's window starts L * s
        values along; each register of four values is added to its mirror image (read
        backwards, one permute) and multiplied by four folded taps, which serve both channels.
        At 4x consecutive outputs share their registers, read once. */
    template <int L, int numChannels>
    TWK_TARGET_AVX2_FMA TWK_ALWAYS_INLINE void decimateBlock (const double* folded, const double* const* inputs, int i, double* const* out) noexcept
    {
        constexpr int length = ResamplingFilters::decimationTapsFor (L), vectors = 4 * L;
        const double* w[numChannels];   // output s's window starts at w[c] + L * s
        __m256d sums[numChannels][4];

        for (int c = 0; c < numChannels; ++c)
        {
            w[c] = inputs[c] + L * i - length;

            for (int s = 0; s < 4; ++s)
                sums[c][s] = _mm256_setzero_pd();
        }

        #pragma GCC unroll 16
        for (int q = 0; q < vectors; ++q)
        {
            const __m256d tap = _mm256_load_pd (folded + 4 * q);

            for (int c = 0; c < numChannels; ++c)
            {
                for (int s = 0; s < 4; ++s)
                {
                    const __m256d front = _mm256_loadu_pd (w[c] + L * s + 2 + 4 * q);
                    const __m256d back = _mm256_permute4x64_pd (_mm256_loadu_pd (w[c] + L * s + length - 4 - 4 * q), 0x1b);
                    sums[c][s] = _mm256_fmadd_pd (tap, _mm256_add_pd (front, back), sums[c][s]);
                }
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
                out[c][i + s] = total[s] + folded[vectors * 4] * (w[c][L * s] + w[c][L * s + 1]);
        }
    }

    /** One decimated output, for the samples a chunk has left over after its blocks. */
    template <int L>
    void decimateSampleFolded (const double* folded, const double* const* inputs, int numChannels, int i, double* const* out) noexcept
    {
        constexpr int length = ResamplingFilters::decimationTapsFor (L), pairs = 16 * L;

        for (int c = 0; c < numChannels; ++c)
        {
            const double* const w = inputs[c] + L * i - length;
            double sum = folded[pairs] * (w[0] + w[1]);

            for (int m = 0; m < pairs; ++m)
                sum += folded[m] * (w[2 + m] + w[length - 1 - m]);

            out[c][i] = sum;
        }
    }

    /** Blocks of host samples, `wide` channels per pass where there are that many, then fewer;
        and the samples left over one at a time. The kernels inline into the loop. */
    template <int L, int wide>
    TWK_TARGET_AVX2_FMA TWK_ALWAYS_INLINE void interpolateChunk (const double* folded, const double* const* inputs, int numChannels,
                                                                 int count, double* const* out) noexcept
    {
        constexpr int blockLength = 16 / L;
        int i = 0;

        for (; i + blockLength <= count; i += blockLength)
        {
            int c = 0;

            if constexpr (wide >= 4)
                for (; c + 4 <= numChannels; c += 4)
                    interpolateBlock<L, 4> (folded, inputs + c, i, out + c);

            for (; c + 2 <= numChannels; c += 2)
                interpolateBlock<L, 2> (folded, inputs + c, i, out + c);

            if (c < numChannels)
                interpolateBlock<L, 1> (folded, inputs + c, i, out + c);
        }

        for (; i < count; ++i)
            interpolateSampleFolded<L> (folded, inputs, numChannels, i, out);
    }

    template <int L, int wide>
    TWK_TARGET_AVX2_FMA TWK_ALWAYS_INLINE void decimateChunk (const double* folded, const double* const* inputs, int numChannels,
                                                              int count, double* const* out) noexcept
    {
        int i = 0;

        for (; i + 4 <= count; i += 4)
        {
            int c = 0;

            if constexpr (wide >= 2)
                for (; c + 2 <= numChannels; c += 2)
                    decimateBlock<L, 2> (folded, inputs + c, i, out + c);

            for (; c < numChannels; ++c)
                decimateBlock<L, 1> (folded, inputs + c, i, out + c);
        }

        for (; i < count; ++i)
            decimateSampleFolded<L> (folded, inputs, numChannels, i, out);
    }

    // AVX2 has 16 registers: two channels' interpolation sums and one channel's decimation
    // fill them. With AVX-512's 32 (the same instructions, encoded to reach them), four
    // channels interpolate and two decimate per pass, each tap read once for all of them. The
    // arithmetic of each channel is the same, so the results are the same to the bit.
    template <int L>
    TWK_TARGET_AVX2_FMA void interpolateChunkAvx2 (const double* folded, const double* const* inputs, int n, int count, double* const* out) noexcept
    {
        interpolateChunk<L, 2> (folded, inputs, n, count, out);
    }

    template <int L>
    TWK_TARGET_AVX2_FMA void decimateChunkAvx2 (const double* folded, const double* const* inputs, int n, int count, double* const* out) noexcept
    {
        decimateChunk<L, 1> (folded, inputs, n, count, out);
    }

    template <int L>
    TWK_TARGET_AVX512VL void interpolateChunkAvx512 (const double* folded, const double* const* inputs, int n, int count, double* const* out) noexcept
    {
        interpolateChunk<L, 4> (folded, inputs, n, count, out);
    }

    template <int L>
    TWK_TARGET_AVX512VL void decimateChunkAvx512 (const double* folded, const double* const* inputs, int n, int count, double* const* out) noexcept
    {
        decimateChunk<L, 2> (folded, inputs, n, count, out);
    }

    template <int L, FirKernels::Path path>
    FirKernels kernelsFor() noexcept
    {
        constexpr bool wide = path == FirKernels::Path::avx512;
        FirKernels k;
        k.layOutTaps = layOutFolded<L>;
        k.interpolateChunk = wide ? interpolateChunkAvx512<L> : interpolateChunkAvx2<L>;
        k.decimateChunk = wide ? decimateChunkAvx512<L> : decimateChunkAvx2<L>;
        k.path = path;
        return k;
    }
} // namespace

FirKernels avx2 (int oversamplingFactor) noexcept
{
    constexpr auto path = FirKernels::Path::avx2;
    return forFactor (oversamplingFactor, kernelsFor<4, path>, kernelsFor<2, path>, kernelsFor<1, path>);
}

FirKernels avx512 (int oversamplingFactor) noexcept
{
    constexpr auto path = FirKernels::Path::avx512;
    return forFactor (oversamplingFactor, kernelsFor<4, path>, kernelsFor<2, path>, kernelsFor<1, path>);
}

} // namespace TWK::DSP::FirKernelSets
