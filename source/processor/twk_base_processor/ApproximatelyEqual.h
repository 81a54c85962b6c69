#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace TWK
{

/** Equal within rounding: the difference is below the smallest normal double, or below one
    epsilon of the larger magnitude. Non-finite values are equal only when exactly equal.
*/
inline bool approximatelyEqual (double a, double b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

} // namespace TWK
