#pragma once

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
*/
struct AnchoredExp
{
    static constexpr double window = 0x1p-8;

    double anchor = std::numeric_limits<double>::quiet_NaN();   // none yet: the first call computes exp in full
    double anchorValue = 1.0;

    double operator() (double x) noexcept
    {
        const double d = x - anchor;

        // Also taken for a NaN, an infinity, or no anchor yet: the library answers those.
        if (! (std::abs (d) <= window))
        {
            anchor = x;
            anchorValue = std::exp (x);
            return anchorValue;
        }

        // Two independent halves (Estrin's scheme): shorter in latency than Horner's chain,
        // which matters because the VCA's gain lies on the circuit's feedback loop.
        const double d2 = d * d;
        const double series = (1.0 + d) + d2 * ((0.5 + d * (1.0 / 6.0)) + d2 * ((1.0 / 24.0) + d * (1.0 / 120.0)));
        return anchorValue * series;
    }
};

} // namespace TWK::DSP
