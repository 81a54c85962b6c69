#pragma once

namespace TWK::DSP
{

/** Writes the order + 1 power-series coefficients of
    P(x) = sum over k of harmonics[k] * T_k (scale * x), T_k the Chebyshev polynomials of the
    first kind. A sine of amplitude 1 / scale then produces harmonic k at amplitude harmonics[k].
    Writes nothing when order <= 0. */
void chebyWaveshaper (int order, double* coeffs, const double* harmonics, double scale);

/** Finds the turning points of the polynomial nearest to 0 on either side: high is the
    smallest positive real root of its derivative, low the largest negative one. Both stay 0
    unless both exist. Clamping the input to [low, high] keeps the polynomial monotonic. */
void chebyLimits (int order, const double* coeffs, double* low, double* high);

} // namespace TWK::DSP
