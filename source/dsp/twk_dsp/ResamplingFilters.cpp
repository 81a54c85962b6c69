/*
 * Designs the interpolation and decimation filters as one windowed sinc with two gains. The
 * window's cosine terms depend on the order alone, so the design computes them once and then
 * evaluates the window at each tap. The interpolator's taps are dealt out to L branches, while the
 * decimator's stay in one run.
 */
#include "ResamplingFilters.h"

#include <cmath>
#include <vector>

namespace TWK::DSP
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // 72 dB sidelobe ratio (10^3.6) and 2 / r, kept as written so the window is reproducible
    constexpr double sidelobeRatio = 3981.0717055349733;
    constexpr double twoOverSidelobeRatio = 0.0005023772863019159;

    // 0.95 of the host Nyquist frequency times L, in radians per oversampled sample
    constexpr double cutoffTimesFactor = 2.9845130209103035;

    double sinc (double a)
    {
        // The centre tap asks for 0 / 0, whose limit is 1.
        return std::abs (a) <= 2.220446049250313e-16 ? 1.0 : std::sin (a) / a;
    }

    // The cosine form holds only within -1 to 1 and the cosh form only above it; windowTerms()
    // stops k at order / 2, which keeps x positive.
    double chebyshevPolynomial (int order, double x)
    {
        return std::abs (x) <= 1.0 ? std::cos (order * std::acos (x))
                                   : std::cosh (order * std::acosh (x));
    }

    std::vector<double> windowTerms (int order)
    {
        // Picks x0 so that the polynomial of this order reaches sidelobeRatio there. Entry 0 of
        // the terms stays 0 and is not read.
        const auto x0 = std::cosh (std::acosh (sidelobeRatio) / order);
        std::vector<double> terms ((size_t) order / 2 + 1, 0.0);

        for (int k = 1; k <= order / 2; ++k)
            terms[(size_t) k] = chebyshevPolynomial (order, x0 * std::cos (k * pi / (order + 1)));

        return terms;
    }

    double windowAt (const std::vector<double>& terms, int order, int j)
    {
        if (j < 0 || j > order)
            return 0.0;

        double sum = 0.0, norm = 0.0;

        for (int k = 1; k <= order / 2; ++k)
        {
            sum += terms[(size_t) k] * std::cos (2.0 * pi * k * (j - order / 2) / (order + 1));
            norm += terms[(size_t) k];
        }

        // Dividing by the sum at the centre, where each cosine is 1, makes the window exactly 1
        // there.
        return (1.0 + twoOverSidelobeRatio * sum) / (1.0 + twoOverSidelobeRatio * norm);
    }
} // namespace

double dolphChebyshevWindow (int order, int j)
{
    return windowAt (windowTerms (order), order, j);
}

ResamplingFilters designResamplingFilters (int L)
{
    ResamplingFilters f;
    f.factor = L;

    const int order = ResamplingFilters::orderPerFactor * L;
    const int centre = order / 2;
    // At L = 1 the sinc's zeros fall on every tap but the centre, leaving, to within rounding, a
    // plain delay of 16 samples.
    const double cutoff = L == 1 ? pi : cutoffTimesFactor / L;
    const auto terms = windowTerms (order);

    std::vector<double> window ((size_t) order + 1);

    for (int j = 0; j <= order; ++j)
        window[(size_t) j] = windowAt (terms, order, j);

    // The interpolator's gain of L makes each polyphase branch pass DC at unity.
    const double upGain = L * cutoff / pi;
    const double downGain = cutoff / pi;

    for (int p = 0; p < L; ++p)
    {
        for (int k = 0; k < ResamplingFilters::tapsPerPhase; ++k)
        {
            // With L = 4 the order is 128: branch 0 ends on tap 128, but branch 1 would end on
            // 129, past the prototype, so its last entry is 0.
            const int j = k * L + p;
            f.upCoeffs[(size_t) p][(size_t) k] = j <= order ? upGain * sinc (cutoff * (j - centre)) * window[(size_t) j]
                                                            : 0.0;
        }
    }

    for (int j = 0; j <= order; ++j)
        f.downCoeffs[(size_t) j] = downGain * sinc (cutoff * (j - centre)) * window[(size_t) j];

    return f;
}

} // namespace TWK::DSP
