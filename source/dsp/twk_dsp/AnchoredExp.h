#pragma once

#include "SimdPortability.h"

#include <cmath>
#include <limits>

namespace TWK::DSP
{

/** exp(x) for an argument that creeps, as the VCA's control does between oversampled steps.

    The library exp is computed in full only at an anchor; near it, exp(x) is the anchor's
    value times the Taylor series of exp(x - anchor) to the fifth power. Within 2^-8 of the
    anchor the first term left out is below 2^-56 of the result, so the series is as exact as
    double precision allows and the result stays within a few ulp of std::exp. The anchor
    moves only when the argument leaves that window, and every value is computed from the
    anchor itself, so no error accumulates from one step to the next.

    The anchor's value is folded into the series' coefficients when the anchor moves, so near
    it the result is one polynomial in (x - anchor) and no multiply follows. A caller that can
    work out x - anchor sooner than x itself (the feedback loop can) passes that offset to
    nearAnchor() and saves the subtraction as well.
*/
struct AnchoredExp
{
    static constexpr double window = 0x1p-8;

    double anchor = std::numeric_limits<double>::quiet_NaN();   // none yet: the first call computes exp in full
    double k0 = 1.0, k1 = 1.0, k2 = 0.5, k3 = 1.0 / 6.0, k4 = 1.0 / 24.0, k5 = 1.0 / 120.0;   // exp(anchor) / n!

    /** True when `offset` (x - anchor) lies where the series holds. False for a NaN, an
        infinity, or no anchor yet. */
    static bool covers (double offset) noexcept   { return std::abs (offset) <= window; }

    /** exp(anchor + offset) for an offset that covers() accepts. `fused` evaluates the series
        with fused multiply-adds, for code compiled for FMA. */
    template <bool fused = false>
    TWK_ALWAYS_INLINE double nearAnchor (double d) const noexcept
    {
        return series<fused> (d, k0, k1, k2, k3, k4, k5);
    }

    /** base + scale * exp(anchor + offset), the scale and base taken into the series'
        coefficients: their multiply and add run while the offset is still on its way. */
    template <bool fused = false>
    TWK_ALWAYS_INLINE double nearAnchorScaled (double d, double scale, double base) const noexcept
    {
        return series<fused> (d, mulAdd<fused> (scale, k0, base), scale * k1, scale * k2, scale * k3, scale * k4, scale * k5);
    }

    /** Moves the anchor to x and returns exp(x) from the library. */
    double reanchor (double x) noexcept
    {
        anchor = x;
        const double value = std::exp (x);
        k0 = value;
        k1 = value;
        k2 = value * 0.5;
        k3 = value * (1.0 / 6.0);
        k4 = value * (1.0 / 24.0);
        k5 = value * (1.0 / 120.0);
        return value;
    }

    /** s0 + s1 d + ... + s5 d^5, on the circuit's feedback loop, where latency is what counts.
        Estrin's scheme: three independent pairs, then two levels. Fused, the pairs fold in
        powers of d^2 instead, one multiply shorter. */
    template <bool fused>
    static TWK_ALWAYS_INLINE double series (double d, double s0, double s1, double s2, double s3, double s4, double s5) noexcept
    {
        const double d2 = d * d;

        if constexpr (fused)
            return mulAdd<true> (d2, mulAdd<true> (d2, mulAdd<true> (s5, d, s4), mulAdd<true> (s3, d, s2)), mulAdd<true> (s1, d, s0));

        const double d4 = d2 * d2;
        return ((s0 + s1 * d) + d2 * (s2 + s3 * d)) + d4 * (s4 + s5 * d);
    }

    /** series<false>() for two values, one to a lane: the same to the bit in each. */
    static TWK_ALWAYS_INLINE __m128d seriesInLanes (__m128d d, __m128d s0, __m128d s1, __m128d s2, __m128d s3, __m128d s4, __m128d s5) noexcept
    {
        const __m128d d2 = _mm_mul_pd (d, d);
        const __m128d d4 = _mm_mul_pd (d2, d2);
        const auto pairOf = [d] (__m128d a, __m128d b) { return _mm_add_pd (a, _mm_mul_pd (b, d)); };
        return _mm_add_pd (_mm_add_pd (pairOf (s0, s1), _mm_mul_pd (d2, pairOf (s2, s3))), _mm_mul_pd (d4, pairOf (s4, s5)));
    }

    double operator() (double x) noexcept
    {
        const double d = x - anchor;
        return covers (d) ? nearAnchor (d) : reanchor (x);
    }
};

} // namespace TWK::DSP
