/*
 * Checks two halves of the waveshaper: chebyWaveshaper turns harmonic amplitudes and an input
 * scale into power-series coefficients, and chebyLimits finds where the resulting polynomial stops
 * rising on either side of zero. Most tests share one fifth-order table, which engineCoefficients
 * converts and evaluate plays back, so a wrong conversion also shows up in the limit tests. The
 * remaining cases use tiny hand-checked inputs to pin down the edges, such as orders below one and
 * polynomials without two usable turning points.
 */
#include "twk_dsp/ChebyWaveshaper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using TWK::DSP::chebyLimits;
using TWK::DSP::chebyWaveshaper;

namespace
{
constexpr double HARMONICS[6] = { 0, 6.187283275532346, 0.00042657951880159214, -0.09885530946569386,
                                  0.00024266100950824144, -0.00016730156363986432 };
constexpr double scale = 0.15384615384615385;

std::array<double, 6> engineCoefficients()
{
    std::array<double, 6> c {};
    chebyWaveshaper (5, c.data(), HARMONICS, scale);
    return c;
}

double evaluate (const std::array<double, 6>& c, double x)
{
    return c[0] + c[1] * x + c[2] * x * x + c[3] * x * x * x + c[4] * x * x * x * x + c[5] * x * x * x * x * x;
}
} // namespace

TEST (ChebyWaveshaper, EngineTableGivesItsPowerSeries)
{
    const auto c = engineCoefficients();
    // With h for the harmonics, c[0] is h0 - h2 + h4 = -0.00042658 + 0.00024266 = -0.00018392, and
    // c[1] is scale * (h1 - 3 h3 + 5 h5) = 0.153846 * 6.48301 = 0.997387.
    const double expected[6] = { -1.83919e-4, 0.997387, -2.57545e-5, -1.42767e-3, 1.08752e-6, -2.30703e-7 };

    // The reference values carry six significant digits.
    for (int j = 0; j < 6; ++j)
        EXPECT_NEAR (c[(size_t) j], expected[j], std::abs (expected[j]) * 1.0e-5) << "c" << j;
}

TEST (ChebyWaveshaper, ASineOfOneOverScaleProducesTheRequestedHarmonics)
{
    const auto c = engineCoefficients();
    constexpr int points = 256;
    constexpr double pi = 3.141592653589793;

    // A cosine of amplitude 6.5 turns T_k(cos t) into cos(k t), so harmonic k comes out at harmonics[k].
    for (int k = 0; k <= 5; ++k)
    {
        double sum = 0.0;

        for (int i = 0; i < points; ++i)
        {
            const double t = 2.0 * pi * i / points;
            sum += evaluate (c, std::cos (t) / scale) * std::cos (k * t);
        }

        // Over a whole period cos(k t) squared averages one half, hence the factor 2; for k = 0
        // the plain mean is already the amplitude.
        const double amplitude = (k == 0 ? 1.0 : 2.0) * sum / points;
        EXPECT_NEAR (amplitude, HARMONICS[k], 1.0e-12) << "harmonic " << k;
    }
}

TEST (ChebyWaveshaper, OrderOneIsLinearAndOrderZeroWritesNothing)
{
    const double harmonics[2] = { 0.25, 3.0 };
    // 99 marks untouched memory, so orders 0 and -2 must leave it standing.
    double c[2] = { 99.0, 99.0 };

    chebyWaveshaper (0, c, harmonics, 0.5);
    EXPECT_EQ (c[0], 99.0);
    EXPECT_EQ (c[1], 99.0);

    chebyWaveshaper (-2, c, harmonics, 0.5);
    EXPECT_EQ (c[0], 99.0);

    chebyWaveshaper (1, c, harmonics, 0.5);
    EXPECT_EQ (c[0], 0.25);
    // 3.0 * 0.5; these values are exact in binary, so no tolerance is needed.
    EXPECT_EQ (c[1], 1.5);
}

TEST (ChebyLimits, EngineTableTurnsNearFifteenOnEachSide)
{
    const auto c = engineCoefficients();
    // Both start on the wrong side of zero, so a limit left unwritten fails the checks below.
    double low = 1.0, high = -1.0;
    chebyLimits (5, c.data(), &low, &high);

    EXPECT_NEAR (low, -14.7344, 1.0e-4);
    EXPECT_NEAR (high, 14.9234, 1.0e-4);
    EXPECT_NEAR (evaluate (c, low), -9.923, 1.0e-3);
    EXPECT_NEAR (evaluate (c, high), 10.017, 1.0e-3);

    // The polynomial rises all the way between the limits.
    double previous = evaluate (c, low);

    for (int i = 1; i <= 1000; ++i)
    {
        const double value = evaluate (c, low + (high - low) * i / 1000.0);
        EXPECT_GT (value, previous);
        previous = value;
    }
}

TEST (ChebyLimits, LimitsStayZeroWithoutATurningPointOnBothSides)
{
    struct Case { int order; std::array<double, 4> coeffs; const char* what; };
    const Case cases[] = {
        { 1, { 0.0, 1.0 }, "a straight line has no turning point" },
        { 3, { 0.0, 1.0, 0.0, 1.0 }, "x + x^3 rises everywhere" },
        { 2, { 0.0, -2.0, 1.0 }, "a parabola turns on one side only" },
        { 3, { 0.0, 1.0, 1.0, 0.0 }, "a vanishing top coefficient is no polynomial of that order" },
    };

    for (const auto& test : cases)
    {
        // Starting from 5 proves that chebyLimits writes the zeros itself instead of leaving its
        // outputs alone.
        double low = 5.0, high = 5.0;
        chebyLimits (test.order, test.coeffs.data(), &low, &high);
        EXPECT_EQ (low, 0.0) << test.what;
        EXPECT_EQ (high, 0.0) << test.what;
    }
}
