#pragma once

#include <algorithm>
#include <cmath>

namespace TWK::DSP
{

/** A first-order section, y = b0 x + b1 x[-1] - a1 y[-1], by the bilinear transform. */
struct FirstOrderCoeffs { double b0, b1, a1; };

/** A high-pass (the DC blocker) or low-pass at `frequency`, held below Nyquist. */
inline FirstOrderCoeffs designFirstOrder (double frequency, double rate, bool highPass) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double f = std::min (frequency, 0.995 * 0.5 * rate);
    const double w = 2.0 * pi * f / rate;
    const double s = std::sin (w), c = std::cos (w), d = 1.0 + s + c;
    const double a1 = (s - 1.0 - c) / d;

    if (highPass)
        return { (1.0 + c) / d, -(1.0 + c) / d, a1 };

    return { s / d, s / d, a1 };
}

} // namespace TWK::DSP
