/*
 * Turns a list of harmonic amplitudes into power-series coefficients, and finds how far the input
 * may go either side of 0 before such a polynomial turns. The coefficients the first function
 * writes, lowest power first, are in the layout the second reads, given the same order. Both
 * allocate heap memory as they run and keep no state between calls.
 */
#include "ChebyWaveshaper.h"

#include <Eigen/Eigenvalues>
#include <cmath>
#include <limits>
#include <vector>

namespace TWK::DSP
{

void chebyWaveshaper (int order, double* coeffs, const double* harmonics, double scale)
{
    if (order <= 0)
        return;

    const auto size = (size_t) order + 1;
    std::vector<double> previous (size, 0.0), current (size, 0.0);
    previous[0] = 1.0;   // T0 = 1
    current[1] = 1.0;    // T1 = x

    for (size_t j = 0; j < size; ++j)
        coeffs[j] = 0.0;

    coeffs[0] = harmonics[0];
    coeffs[1] = harmonics[1];

    for (int k = 2; k <= order; ++k)
    {
        // T(k) = 2x T(k-1) - T(k-2)
        std::vector<double> next (size, 0.0);

        // Multiplying by x moves each coefficient up one power, so T2 = 2x^2 - 1 comes out as -1,
        // 0, 2.
        for (size_t j = 1; j < size; ++j)
            next[j] = 2.0 * current[j - 1];

        for (size_t j = 0; j < size; ++j)
            next[j] -= previous[j];

        previous = current;
        current = next;

        for (size_t j = 0; j < size; ++j)
            coeffs[j] += harmonics[k] * current[j];
    }

    // Putting scale * x for x multiplies coefficient j by scale^j: at scale 0.5 the x^2 term
    // shrinks to a quarter.
    double power = 1.0;

    for (size_t j = 1; j < size; ++j)
    {
        power *= scale;
        coeffs[j] *= power;
    }
}

void chebyLimits (int order, const double* coeffs, double* low, double* high)
{
    *low = 0.0;
    *high = 0.0;

    const int m = order - 1;   // degree of the derivative

    if (m < 1)
        return;

    std::vector<double> derivative ((size_t) order);

    for (int j = 0; j < order; ++j)
        derivative[(size_t) j] = (j + 1) * coeffs[j + 1];

    if (derivative[(size_t) m] == 0.0)
        return;

    // The eigenvalues of this matrix are the derivative's roots: 3x - x^3 has derivative 3 - 3x^2,
    // giving rows 0 1 and 1 0, and roots -1 and 1.
    Eigen::MatrixXd companion = Eigen::MatrixXd::Zero (m, m);

    for (int j = 0; j + 1 < m; ++j)
        companion (j + 1, j) = 1.0;

    for (int j = 0; j < m; ++j)
        companion (j, m - 1) = -derivative[(size_t) j] / derivative[(size_t) m];

    const Eigen::EigenSolver<Eigen::MatrixXd> solver (companion, false);
    const auto roots = solver.eigenvalues();

    constexpr auto none = std::numeric_limits<double>::quiet_NaN();
    double smallestPositive = none, largestNegative = none;

    for (Eigen::Index i = 0; i < roots.size(); ++i)
    {
        if (roots[i].imag() != 0.0)
            continue;

        const double r = roots[i].real();

        // A root at exactly 0 counts for neither side.
        if (r > 0.0 && (std::isnan (smallestPositive) || r < smallestPositive))
            smallestPositive = r;
        else if (r < 0.0 && (std::isnan (largestNegative) || r > largestNegative))
            largestNegative = r;
    }

    if (! std::isnan (smallestPositive) && ! std::isnan (largestNegative))
    {
        *low = largestNegative;
        *high = smallestPositive;
    }
}

} // namespace TWK::DSP
