#pragma once

#include "SimdPortability.h"
#include "SoftplusTable.h"

#include <algorithm>
#include <cmath>

namespace TWK::DSP
{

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

        // |z| in eighths, held at the table's end; minsd gives the end for a NaN as well, so the
        // segment is always one of the table's. Adding 1.5 * 2^52 rounds it to an integer, which
        // then stands in the low bits of the sum: the segment, with no conversion instruction.
        const double s = minimum (std::abs (z8), tableTop * segmentsPerUnit);
        const double rounded = s + roundingShift;
        const int segment = (int) (bitsOf (rounded) - bitsOf (roundingShift));
        const double t = s - (rounded - roundingShift);
        const double* c = COEFFICIENTS[segment];

        // Estrin's scheme: four independent pairs, then two levels, short in latency.
        const double t2 = t * t, t4 = t2 * t2;
        const double low = mulAdd<fused> (t2, mulAdd<fused> (c[3], t, c[2]), mulAdd<fused> (c[1], t, c[0]));
        const double high = mulAdd<fused> (t2, mulAdd<fused> (c[7], t, c[6]), mulAdd<fused> (c[5], t, c[4]));
        const double g = mulAdd<fused> (t4, high, low);
        const double value = positivePart (z8) * eighth + g;

        // Kept where z8 is not below the cut-off, a NaN included; 0 below it.
        return keepUnlessBelow (value, z8, cutoff * segmentsPerUnit);
    }
};

} // namespace TWK::DSP
