#pragma once

#include "SimdPortability.h"
#include "SoftplusTable.h"

#include <algorithm>
#include <cmath>

namespace TWK::DSP
{

/** The softplus table as Softplus reads it: a row for each signed segment k, segment |k| at
    row k for k >= 0 and at row numRows + k for k < 0, zeros in between. Stored column by column
    (coefficient i of every row, then i + 1), so each coefficient's load takes the row itself as
    its scaled index, with no arithmetic on the address. */
struct SoftplusColumns
{
    static constexpr int numRows = 1024;
    static_assert (2 * SoftplusTable::numSegments - 1 <= numRows);
    static_assert ((numRows & (numRows - 1)) == 0, "the row is the segment's low bits");
    alignas (64) double columns[SoftplusTable::numCoefficients][numRows] {};
};

inline constexpr SoftplusColumns softplusColumns = []
{
    SoftplusColumns table;

    for (int k = 0; k < SoftplusTable::numSegments; ++k)
    {
        for (int i = 0; i < SoftplusTable::numCoefficients; ++i)
        {
            const double c = SoftplusTable::COEFFICIENTS[k][i];
            table.columns[i][k] = c;

            if (k > 0)
                table.columns[i][SoftplusColumns::numRows - k] = c;
        }
    }

    return table;
}();

/** softplus(z) = ln(exp(z) + 1), the timing network's charging drive, from a table.

    softplus(z) = max(z, 0) + g(|z|) with g(a) = ln(1 + exp(-a)); g comes from a degree-7
    polynomial per segment of |z|, 1/8 wide (SoftplusTable.h, made by
    tools/softplus/generate_softplus_table.py). It stays within 4 ulp of the exact value
    wherever the drive is not 0 (the sweep in FastTranscendentalsTest holds it to that). It lies
    on the circuit's feedback loop, where the library's exp and log took half as long again,
    and it has no branch, so the loop costs the same whatever the signal and the settings:
    skipping the polynomial where the drive is 0 would make light settings cheaper, heavy
    compression no cheaper.

    The feedback loop works out z in eighths, z8 = 8z, straight from constants scaled by 8, so
    that rounding z8 to an integer picks the segment and leaves the polynomial's argument, with
    no multiply between.

    Below the cut-off exp(z) is under half an ulp of 1, so the drive is exactly 0: a mask, not a
    branch, sets it. Past the table, g is under half an ulp of z, so the drive is z. A NaN
    passes through as a NaN.

    Reading the segment's coefficients is the longest path to the drive: the segment goes from a
    vector register to an integer one, picks a row, and the loads follow. So that path holds
    nothing else. The segment is rounded from z8 itself, with its sign (SoftplusColumns keeps
    rows for both signs), and its low bits pick the row, with no clamp at the table's ends. Past
    the end (where those bits need not pick the last segment's row) g is masked to 0, which is
    what it adds to z there; below the cut-off the whole drive is.
*/
struct Softplus
{
    /** ln 2^-53 = -36.7368; the margin covers exp's last bit. */
    static constexpr double cutoff = -36.75;

    /** Where the table ends; it reaches past the cut-off on the negative side. */
    static constexpr double tableTop = (double) (SoftplusTable::numSegments - 1) / SoftplusTable::segmentsPerUnit;
    static_assert (-cutoff < tableTop);

    static double drive (double z) noexcept   { return driveOfEighths (z * SoftplusTable::segmentsPerUnit); }

    /** The drive for z8 = 8z. `fused` evaluates the polynomial with fused multiply-adds, for code
        compiled for FMA: shorter in latency, within the same few ulp. */
    template <bool fused = false>
    static TWK_ALWAYS_INLINE double driveOfEighths (double z8) noexcept
    {
        using namespace SoftplusTable;
        constexpr double eighth = 1.0 / segmentsPerUnit;
        constexpr double lastSegment = numSegments - 1;

        // Adding 1.5 * 2^52 rounds z8 to an integer k, which then stands in the low bits of
        // the sum: the segment, signed, with no conversion instruction. Its low bits pick the
        // row; the constant's low bits are 0.
        const auto row = (size_t) bitsOf (z8 + roundingShift) & (SoftplusColumns::numRows - 1);
        const auto c = [row] (int i) { return softplusColumns.columns[i][row]; };

        // Beside that, the polynomial's argument t = |z8| - |k|, from |z8| held at the table's
        // end (minsd gives the end for a NaN as well): 0 there. Rounding to nearest is
        // symmetric, so |k| is |z8| rounded.
        const double s = minimum (std::abs (z8), lastSegment);
        const double t = s - ((s + roundingShift) - roundingShift);

        // g is kept where z8 is not below the cut-off (a NaN is not) and where z8 rounds to a
        // segment of the table (where it rounds past the end, g is under half an ulp of z). The
        // mask goes on the terms before the last multiply-add, not on g after it: the same
        // values, with one step less after the coefficients arrive where the multiply-adds are
        // not fused.
        const __m128d keep = _mm_and_pd (notBelow (z8, cutoff * segmentsPerUnit), notBelow (lastSegment + 0.5, z8));

        // Estrin's scheme: four independent pairs, then two levels, short in latency.
        const double t2 = t * t, t4 = t2 * t2;
        const double low = mulAdd<fused> (t2, mulAdd<fused> (c (3), t, c (2)), mulAdd<fused> (c (1), t, c (0)));
        const double high = mulAdd<fused> (t2, mulAdd<fused> (c (7), t, c (6)), mulAdd<fused> (c (5), t, c (4)));
        const double g = mulAdd<fused> (keptWhere (keep, t4), high, keptWhere (keep, low));

        // Below the cut-off the positive part is 0 as well.
        return positivePart (z8) * eighth + g;
    }

    /** The drives for two values of z8, one to a lane: the same instructions as driveOfEighths()
        (not fused), packed, so the same to the bit in each lane. */
    static TWK_ALWAYS_INLINE __m128d drivesOfEighths (__m128d z8) noexcept
    {
        using namespace SoftplusTable;
        constexpr double eighth = 1.0 / segmentsPerUnit;
        constexpr double lastSegment = numSegments - 1;

        const __m128i bits = _mm_castpd_si128 (_mm_add_pd (z8, _mm_set1_pd (roundingShift)));
        const auto row0 = (size_t) _mm_cvtsi128_si64 (bits) & (SoftplusColumns::numRows - 1);
        const auto row1 = (size_t) _mm_cvtsi128_si64 (_mm_unpackhi_epi64 (bits, bits)) & (SoftplusColumns::numRows - 1);
        const auto c = [row0, row1] (int i)
        {
            return _mm_loadh_pd (_mm_load_sd (&softplusColumns.columns[i][row0]), &softplusColumns.columns[i][row1]);
        };

        const __m128d magnitude = _mm_and_pd (z8, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)));
        const __m128d s = _mm_min_pd (magnitude, _mm_set1_pd (lastSegment));
        const __m128d shift = _mm_set1_pd (roundingShift);
        const __m128d t = _mm_sub_pd (s, _mm_sub_pd (_mm_add_pd (s, shift), shift));

        const __m128d keep = _mm_and_pd (_mm_cmpnlt_pd (z8, _mm_set1_pd (cutoff * segmentsPerUnit)),
                                         _mm_cmpnlt_pd (_mm_set1_pd (lastSegment + 0.5), z8));

        const __m128d t2 = _mm_mul_pd (t, t), t4 = _mm_mul_pd (t2, t2);
        const auto pairOf = [t] (__m128d a, __m128d b) { return _mm_add_pd (_mm_mul_pd (a, t), b); };
        const __m128d low = _mm_add_pd (_mm_mul_pd (t2, pairOf (c (3), c (2))), pairOf (c (1), c (0)));
        const __m128d high = _mm_add_pd (_mm_mul_pd (t2, pairOf (c (7), c (6))), pairOf (c (5), c (4)));
        const __m128d g = _mm_add_pd (_mm_mul_pd (_mm_and_pd (keep, t4), high), _mm_and_pd (keep, low));

        return _mm_add_pd (_mm_mul_pd (_mm_max_pd (_mm_setzero_pd(), z8), _mm_set1_pd (eighth)), g);
    }
};

} // namespace TWK::DSP
